#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Core/CAttrValue.h"
#include "Core/CClassDecl.h"
#include "Core/CError.h"

namespace qln {

class CDataNode;
class CObject;

using CObjectPtr = std::unique_ptr<CObject>;
// Tells whether an object is of a required class; see CObject::isA.
using CClassCheck = bool (*)(const CObject& object);

// A named node of an object tree: it owns its children, holds string
// attributes and answers paths, attribute expressions and events.
//
// Roots. A plain path starts at the object's root. An object created by
// instantiating a run-time template is the root of its own subtree (a
// template instance), so "/^" reaches the object the instance was created
// under. A plain path whose names do not resolve under a template instance is
// then resolved from the root of the tree that holds the instance (and so on
// outward through nested instances), so "/ui.style" still names an object of
// the enclosing tree. `full-name` always runs from the top of the whole tree.
//
// Threads: a tree is built and used by one thread at a time (the thread that
// initialises the instance, or the editor's thread for an editor tree). The
// static process-wide settings are set on the [host main thread] before any
// tree is built.
class CObject {
 public:
  // Life-cycle states, in the order an object passes through them.
  enum CLifeState : int {
    kStateCreated = 0,
    kStateInitialised = 1,        // after init()
    kStateDataInitialised = 2,    // after initData()
    kStateChildsInitialised = 3,  // after initChilds()
  };

  static constexpr const char* kAttrFullName = "full-name";
  static constexpr const char* kEventReleaseChildBridged = "release-child-bridged";
  // Structural tags that create plain objects without a log line.
  static constexpr const char* kTagTemplate = "template";
  static constexpr const char* kTagContent = "content";
  static constexpr const char* kSharedPrefix = "shared::";

  // Parameters added to an event map when a sender notifies its listeners.
  static constexpr const char* kParamSender = "sender";
  static constexpr const char* kParamEventName = "event-name";
  static constexpr const char* kParamListener = "listener";
  static constexpr const char* kParamListenerId = "listener-id";
  static constexpr const char* kParamListenerProc = "listener-proc";

  static constexpr const char* kMsgAddChildReadOnly =
      "@qlnstr_CObject_addChild_ReadOnly Error adding child to read-only object.";
  static constexpr const char* kMsgAddChildCycle =
      "@qlnstr_CObject_addChild_Cycle Object '%1' cannot become a child of its own descendant.";
  static constexpr const char* kMsgReleaseChildReadOnly =
      "@qlnstr_CObject_releaseChild_ReadOnly Error removing child from read-only object.";
  static constexpr const char* kMsgReleaseChildNotChild =
      "@qlnstr_CObject_releaseChild_NotChild Object '%1' is not a child of this object.";
  static constexpr const char* kMsgChildNotFound =
      "@qlnstr_CObject_resolveChild_NotFound Object '%1' has no child '%2'.";
  static constexpr const char* kMsgCreateFailed =
      "@qlnstr_CObject_createChild_CreateFailed Creator for '%1' returned no object.";
  static constexpr const char* kMsgNoTemplate =
      "@qlnstr_CObject_createChild_NoTemplate Run-time template '%1' does not exist.";
  static constexpr const char* kMsgInvalidObjectClass =
      "@qlnstr_CObject_createChild_InvalidObjectClass Object of invalid class created (child tag "
      "'%1', child name '%2').";
  static constexpr const char* kMsgFindError =
      "@qlnstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2')";
  static constexpr const char* kMsgCastError =
      "@qlnstr_CObject_findObjectChecked_CastError Incompatible type of object '%1' ('%2')";
  static constexpr const char* kMsgAttrEmpty =
      "@qlnstr_CObject_findObjectByAttr_AttrEmpty Object name attribute '%1' cannot be empty.";
  static constexpr const char* kMsgAttrFindError =
      "@qlnstr_CObject_findObjectByAttr_FindError Name attribute '%1' refers to a non-existent "
      "object '%2' ('%3')";
  static constexpr const char* kMsgAttrCastError =
      "@qlnstr_CObject_findObjectByAttr_CastError Name attribute '%1' refers to object '%2' "
      "('%3') of incompatible type.";
  static constexpr const char* kMsgUnknownEvent =
      "@qlnstr_CObject_runEvent_UnknownEvent Unknown event '%1'.";
  static constexpr const char* kMsgNoSender =
      "@qlnstr_CObject_runEvent_NoSender Event '%1' needs a sender object.";
  static constexpr const char* kLogCreatingPlainObject = "Creating CObject '%s' (tag '%s')";
  static constexpr const char* kLogHandlerNotFound =
      "Event handler '%s' not found in listenObject().";

  // A run-time template instantiation for createChild().
  struct CTemplateRequest {
    std::string_view templateName;
    std::string_view childName;
    // Null accepts any class.
    CClassCheck requiredClass = &isA<CObject>;
    // Set on the new object (through setAttr) before its init; may be null.
    const CEventParams* params = nullptr;
    // When false, a missing template is not an error: nothing is created.
    bool mustExist = true;
  };

  CObject();
  virtual ~CObject();
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
  CObject(CObject&&) = delete;
  CObject& operator=(CObject&&) = delete;

  // Objects live in the pooled allocator.
  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;

  // The plain `core:object` declaration: the event release-child-bridged.
  static void declare(CClassDecl& declaration);
  static const CClassDecl& defaultDeclaration();

  template <class T>
  static bool isA(const CObject& object) {
    if constexpr (std::is_base_of_v<T, CObject>) {
      return true;
    } else {
      return dynamic_cast<const T*>(&object) != nullptr;
    }
  }

  // ---- Virtual operations, in their fixed slot order ----

  // Reads the object's own attributes. Overrides call the base first. Sets
  // kStateInitialised.
  virtual CErrorPtr init();
  // The data initialisation step, after init(): sets kStateDataInitialised.
  virtual CErrorPtr initData();
  // Initialises each child in order (init, initData, initChilds), stopping at
  // the first error, then sets kStateChildsInitialised and records whether the
  // application's shared tree existed. Classes that build themselves from
  // their children override it and read them after calling the base.
  virtual CErrorPtr initChilds();
  // Asked before `child` joins this object; a refusal keeps it out. Succeeds
  // by default; containers that take only some kinds of children override it.
  virtual CErrorPtr acceptChild(CObject& child);
  // Removes `child` and destroys it. Fails on a read-only object or when
  // `child` is not a child of this object.
  virtual CErrorPtr releaseChild(CObject& child);
  // Makes this object a child of `newParent` and brings the root of this
  // subtree up to date. Overrides that cache paths call the base first.
  virtual void attachTo(CObject& newParent);
  // Called on an object that is the owner-notification target of `changed`
  // when `changed` reports a change (notifyOwner). Does nothing by default.
  virtual CErrorPtr onOwnerNotification(CObject& changed);
  // The first child named `name`, or null; then, when `error` is given, it
  // receives kMsgChildNotFound. Path lookup goes through here, so a class
  // with children that are not in its child list can answer for them.
  virtual CObject* resolveChild(std::string_view name, CErrorPtr* error);
  // Runs the declared event handler `name` with `params`; `sender` is the
  // object the event came from (null when run directly). Unknown names fail
  // with kMsgUnknownEvent, a handler declared with kEventNeedsSender fails
  // without a sender. Classes that forward events of any name override it.
  virtual CErrorPtr handleEvent(std::string_view name, CEventParams& params, CObject* sender);

  // ---- Tree ----

  CObject* parent() const { return parentObject; }
  CObject* root() const { return rootObject; }
  // True for an object created by instantiating a run-time template.
  bool isTemplateInstance() const { return templateInstance; }
  // The object that asked for this template instance; null otherwise.
  CObject* requestingOwner() const { return owner; }
  const std::string& name() const { return objectName; }
  void setName(std::string_view newName) { objectName = newName; }
  const std::vector<CObjectPtr>& children() const { return childList; }

  // Appends `child`. Fails on a read-only object (kMsgAddChildReadOnly), when
  // `child` is an ancestor of this object, or when acceptChild refuses; the
  // caller then still holds `child`.
  CErrorPtr addChild(CObjectPtr&& child);

  void setReadOnly(bool value) { readOnly = value; }

  // ---- Creation and life cycle ----

  // Creates the object for a data node under this object: its class from
  // the active creator registry (a plain CObject when the tag is not
  // registered), then its attributes through setAttr and its children,
  // depth-first in data order. A template definition node is recorded in the
  // template store instead and creates nothing. On failure nothing is left
  // under this object. `created` may be null.
  CErrorPtr createChild(const CDataNode& node, CObject** created = nullptr);
  // Instantiates a run-time template under this object and runs init,
  // initData and initChilds on the instance. On failure the instance is
  // released again and `created` is null.
  CErrorPtr createChild(const CTemplateRequest& request, CObject*& created);
  template <class T>
  CErrorPtr createChild(CTemplateRequest request, T*& created) {
    request.requiredClass = &isA<T>;
    CObject* object = nullptr;
    QLN_TRY(createChild(request, object));
    created = static_cast<T*>(object);
    return nullptr;
  }

  // init, initData and initChilds in order, stopping at the first error.
  CErrorPtr initialize();
  CLifeState lifeState() const { return state; }
  // Whether the application's shared tree existed when initChilds ran.
  bool hadApplicationAtInit() const { return applicationAtInit; }

  // ---- Attributes ----

  // The value as stored; `full-name` is computed. Missing reads empty.
  std::string getAttr(std::string_view name) const;
  bool hasAttr(std::string_view name) const;
  // Expands attribute expressions in `value` (CAttrExpander), stores the
  // result and, when the class declares a handler for `name`, calls it. If
  // the handler fails, the previous value is restored.
  CErrorPtr setAttr(std::string_view name, std::string_view value);
  // Typed reads of stored attributes; see CAttrValue.
  bool getAttrBool(std::string_view name) const;
  double getAttrDouble(std::string_view name) const;
  std::int32_t getAttrInt(std::string_view name) const;
  std::u32string getAttrText(std::string_view name) const;
  // The stored record, or null.
  const CAttrValue* findAttr(std::string_view name) const;
  // The dot-joined names from the top of the tree down to this object.
  std::string fullName() const;

  const CClassDecl& classDecl() const { return *classDeclaration; }

  // ---- Paths ----

  // Resolves a path: "." or "^" first is relative to this object, "shared::"
  // starts at the shared tree's root, anything else (an optional "/" first)
  // at this object's root. "^" moves to the parent, names separated by "."
  // move to a child. Null when any step fails.
  CObject* findObject(std::string_view path);
  // As findObject, but failing with kMsgFindError or kMsgCastError; the
  // error's context is this object's full-name.
  CErrorPtr findObjectChecked(std::string_view path, CClassCheck requiredClass, CObject*& found);
  template <class T>
  CErrorPtr findObjectChecked(std::string_view path, T*& found) {
    CObject* object = nullptr;
    QLN_TRY(findObjectChecked(path, &isA<T>, object));
    found = static_cast<T*>(object);
    return nullptr;
  }
  // Resolves the path held in attribute `attrName`, failing with
  // kMsgAttrEmpty, kMsgAttrFindError or kMsgAttrCastError.
  CErrorPtr findObjectByAttr(std::string_view attrName, CClassCheck requiredClass, CObject*& found);
  template <class T>
  CErrorPtr findObjectByAttr(std::string_view attrName, T*& found) {
    CObject* object = nullptr;
    QLN_TRY(findObjectByAttr(attrName, &isA<T>, object));
    found = static_cast<T*>(object);
    return nullptr;
  }

  // The root of the application's shared tree, reached by "shared::" paths.
  // Not owned. [host main thread] to set, [any thread] to read.
  static void setSharedRoot(CObject* newSharedRoot);
  static CObject* sharedRoot();

  // ---- Events ----

  // Runs the event `name` of this object without a sender.
  CErrorPtr runEvent(std::string_view name, CEventParams& params);
  // Subscribes `listener` to `event` of `sender`: when `sender` notifies it,
  // the listener's declared event handler `handlerName` runs. Returns the
  // subscription's id (its `listener-id`), or 0 after logging
  // kLogHandlerNotFound when the listener's class does not declare the handler.
  // A subscription ends when either object is destroyed.
  static std::uint32_t listenObject(CObject& sender, std::string_view event, CObject& listener,
                                    std::string_view handlerName);
  // Runs the handler of every listener subscribed to `event`, in subscription
  // order, with `params` plus sender, event-name, listener, listener-id and
  // listener-proc; stops at the first error. A handler may release this
  // object or other listeners: the notification then ends or skips them.
  CErrorPtr notifyListeners(std::string_view event, CEventParams params = {});

  // The object told when this one changes; not owned, must outlive this
  // object or be cleared.
  void setOwnerNotificationTarget(CObject* target) { ownerTarget = target; }
  // Tells the owner-notification target, if any, that this object changed.
  CErrorPtr notifyOwner();

 protected:
  // For classes created in code rather than from a registered tag.
  void setClassDecl(const CClassDecl& newDeclaration) { classDeclaration = &newDeclaration; }

 private:
  struct CSubscription {
    std::uint32_t id;
    std::string event;
    CObject* listener;
    std::string handlerName;
  };
  struct CListening {
    std::uint32_t id;
    CObject* sender;
  };
  enum class CPathKind { relative, shared, fromRoot };
  struct CPathStart {
    CObject* object;
    std::string_view rest;
    CPathKind kind;
  };

  CErrorPtr onReleaseChildBridged(CEventParams& params, CObject* sender);

  static CObjectPtr instantiate(const CDataNode& node);
  CErrorPtr buildChild(const CDataNode& node, std::string_view childName, bool asTemplateInstance,
                       CObject*& created);
  CErrorPtr fillFromNode(const CDataNode& node);
  CErrorPtr finishTemplateInstance(const CTemplateRequest& request, const CDataNode& body,
                                   CObject& instance);
  CErrorPtr inContext(CErrorPtr error) const;
  void eraseChild(const CObject& child);
  void setSubtreeRoot(CObject* newRoot);

  CPathStart pathStart(std::string_view path);
  static CObject* walkPath(CObject* from, std::string_view rest);
  std::string describePath(std::string_view path);

  void endSubscriptions();

  CObject* parentObject = nullptr;
  CObject* rootObject = this;
  CObject* owner = nullptr;
  CObject* ownerTarget = nullptr;
  std::string objectName;
  std::vector<CObjectPtr> childList;
  std::map<std::string, CAttrValue, std::less<>> attributes;
  const CClassDecl* classDeclaration;
  CLifeState state = kStateCreated;
  bool readOnly = false;
  bool templateInstance = false;
  bool applicationAtInit = false;
  // As sender: who listens to what. As listener: whom it listens to.
  std::vector<CSubscription> subscribers;
  std::vector<CListening> listenings;
  // Created on first notification; cleared when this object dies, so a
  // notification in progress can tell that a handler released its sender.
  std::shared_ptr<bool> alive;
};

}  // namespace qln
