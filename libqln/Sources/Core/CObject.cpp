/*
 * Builds and runs the object tree. Each object owns its children and knows its parent and subtree
 * root. Objects are built from data nodes through the creator registry, or from stored templates,
 * and are then initialised in the fixed order init, initData, initChilds. Attributes are kept as
 * expanded strings, and the class declaration's handler may reject a value, in which case the
 * previous one is restored. Objects are found by path, starting from the object itself, its
 * subtree root or the process-wide shared root. Event subscriptions are recorded on both sender
 * and listener under ids from one atomic counter, and each side removes the other's entry when it
 * dies.
 */
#include "Core/CObject.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <new>

#include "Core/CAttrExpander.h"
#include "Core/CCreatorRegistry.h"
#include "Core/CDataNode.h"
#include "Core/CDebugLog.h"
#include "Core/CQlnMemAllocator.h"
#include "Core/CTemplateStore.h"

namespace qln {

namespace {

// These mark the path syntax: '^' steps to the parent, '.' separates names, and a leading '/'
// starts from the root.
constexpr char kPathParent = '^';
constexpr char kPathSeparator = '.';
constexpr char kPathRoot = '/';

std::atomic<CObject*> sharedTreeRoot{nullptr};
// Starts at 1 so that 0 is free to mean a failed listenObject().
std::atomic<std::uint32_t> nextSubscriptionId{1};

bool isStructuralTag(std::string_view tag) {
  return tag == CObject::kTagTemplate || tag == CObject::kTagContent;
}

// "a.b" + "c" -> "a.b.c"; "a.b" + "^c" -> "a.b^c".
std::string joinPath(std::string_view base, std::string_view rest) {
  // No separator is added when either side is empty, so "" + "c" gives "c".
  std::string joined(base);
  if (!base.empty() && !rest.empty() && rest.front() != kPathParent &&
      rest.front() != kPathSeparator) {
    joined += kPathSeparator;
  }
  joined += rest;
  return joined;
}

}  // namespace

// Starts with the plain declaration; instantiate() replaces it with the registered class's
// declaration.
CObject::CObject() : classDeclaration(&defaultDeclaration()) {}

CObject::~CObject() {
  // A notifyListeners() loop still running on the stack sees this flag and stops touching the
  // object.
  if (alive) *alive = false;
  endSubscriptions();
  // Children go while this object's members are still intact: their own
  // destructors may reach back into it.
  childList.clear();
}

// Takes memory from CQlnMemAllocator and throws on null; the matching operator delete returns the
// block there.
void* CObject::operator new(std::size_t size) {
  if (void* block = CQlnMemAllocator::allocate(size)) return block;
  throw std::bad_alloc();
}

void CObject::operator delete(void* block) noexcept {
  CQlnMemAllocator::release(block);
}

void CObject::declare(CClassDecl& declaration) {
  // Lets a child ask this object to release it: the event must carry the child as its sender.
  declaration.addEventMethod<&CObject::onReleaseChildBridged>(kEventReleaseChildBridged,
                                                              CClassDecl::kEventNeedsSender);
}

const CClassDecl& CObject::defaultDeclaration() {
  // Never destroyed: objects released during static destruction still use it.
  static const CClassDecl* plain = [] {
    auto* built = new CClassDecl();
    declare(*built);
    return built;
  }();
  return *plain;
}

// ---- Virtual operations ----

CErrorPtr CObject::init() {
  state = kStateInitialised;
  return nullptr;
}

CErrorPtr CObject::initData() {
  state = kStateDataInitialised;
  return nullptr;
}

CErrorPtr CObject::initChilds() {
  // By index: a child's initialisation may append siblings. Those that come
  // initialised already (template instances) are left alone.
  for (std::size_t i = 0; i < childList.size(); ++i) {
    CObject& child = *childList[i];
    // Children initialise in list order, and the first failure stops the rest.
    if (child.state == kStateCreated) QLN_TRY(child.initialize());
  }
  state = kStateChildsInitialised;
  // Records whether a shared root was set when the children finished initialising.
  applicationAtInit = sharedRoot() != nullptr;
  return nullptr;
}

CErrorPtr CObject::acceptChild(CObject&) {
  return nullptr;
}

CErrorPtr CObject::releaseChild(CObject& child) {
  if (readOnly) return inContext(QLN_ERROR(kMsgReleaseChildReadOnly));
  if (child.parentObject != this) {
    return inContext(QLN_ERROR(kMsgReleaseChildNotChild, child.fullName()));
  }
  // Destroys the child, since this list held its only owner.
  eraseChild(child);
  return nullptr;
}

void CObject::attachTo(CObject& newParent) {
  parentObject = &newParent;
  // A template instance stays the root of its own subtree; any other object takes its new parent's
  // root.
  setSubtreeRoot(templateInstance ? this : newParent.rootObject);
}

CErrorPtr CObject::onOwnerNotification(CObject&) {
  return nullptr;
}

CObject* CObject::resolveChild(std::string_view name, CErrorPtr* error) {
  for (const CObjectPtr& child : childList) {
    // A linear search in which the first child with the name wins if names repeat.
    if (child->objectName == name) return child.get();
  }
  if (error) *error = inContext(QLN_ERROR(kMsgChildNotFound, fullName(), name));
  return nullptr;
}

CErrorPtr CObject::handleEvent(std::string_view name, CEventParams& params, CObject* sender) {
  const CEventHandler* handler = classDeclaration->findEventHandler(name);
  if (!handler) return inContext(QLN_ERROR(kMsgUnknownEvent, name));
  // Handlers declared with kEventNeedsSender are refused when no sender is given.
  if ((handler->flags & CClassDecl::kEventNeedsSender) && !sender) {
    return inContext(QLN_ERROR(kMsgNoSender, name));
  }
  QLN_TRY(handler->handler(*this, params, sender));
  return nullptr;
}

// ---- Tree ----

CErrorPtr CObject::addChild(CObjectPtr&& child) {
  assert(child && "addChild needs an object");
  // In builds without assertions a null child is ignored and reported as success.
  if (!child) return nullptr;
  if (readOnly) return inContext(QLN_ERROR(kMsgAddChildReadOnly));
  // Walks from this object up to the root; adding this object or any ancestor as a child would
  // close a loop.
  for (const CObject* ancestor = this; ancestor; ancestor = ancestor->parentObject) {
    if (ancestor == child.get()) return inContext(QLN_ERROR(kMsgAddChildCycle, child->fullName()));
  }
  // The subclass may veto the child before it enters the list, and a veto leaves the child with
  // the caller.
  QLN_TRY(acceptChild(*child));
  CObject& added = *childList.emplace_back(std::move(child));
  // The reference comes from the list entry, because `child` has been moved from.
  added.attachTo(*this);
  return nullptr;
}

void CObject::eraseChild(const CObject& child) {
  const auto slot = std::find_if(childList.begin(), childList.end(),
                                 [&](const CObjectPtr& held) { return held.get() == &child; });
  // A child not in the list is ignored.
  if (slot == childList.end()) return;
  // Taken out of the list before it dies, so its destructor sees a
  // consistent parent.
  const CObjectPtr released = std::move(*slot);
  childList.erase(slot);
}

void CObject::setSubtreeRoot(CObject* newRoot) {
  rootObject = newRoot;
  for (const CObjectPtr& child : childList) {
    // A nested template instance stays the root of its own subtree.
    if (!child->templateInstance) child->setSubtreeRoot(newRoot);
  }
}

// ---- Creation and life cycle ----

CErrorPtr CObject::createChild(const CDataNode& node, CObject** created) {
  // A template node is only stored for later requests; no object is built, and `created` stays
  // null.
  if (created) *created = nullptr;
  if (node.isTemplate()) {
    CTemplateStore::instance().add(node);
    return nullptr;
  }
  CObject* object = nullptr;
  QLN_TRY(buildChild(node, node.name(), false, object));
  if (created) *created = object;
  return nullptr;
}

CErrorPtr CObject::createChild(const CTemplateRequest& request, CObject*& created) {
  created = nullptr;
  const std::shared_ptr<const CDataNode> body =
      CTemplateStore::instance().find(request.templateName);
  if (!body) {
    // A missing optional template is no error, and `created` stays null.
    if (!request.mustExist) return nullptr;
    return inContext(QLN_ERROR(kMsgNoTemplate, request.templateName));
  }
  CObject* instance = nullptr;
  QLN_TRY(buildChild(*body, request.childName, true, instance));
  if (CErrorPtr error = finishTemplateInstance(request, *body, *instance)) {
    // An instance that fails its checks or initialisation is taken out of the tree again.
    eraseChild(*instance);
    return QLN_PASS(error);
  }
  created = instance;
  return nullptr;
}

CObjectPtr CObject::instantiate(const CDataNode& node) {
  const CCreatorRegistry* registry = CCreatorRegistry::active();
  const CCreatorRegistry::CEntry* entry = registry ? registry->find(node.tag()) : nullptr;
  if (!entry) {
    // Unknown tags are not errors: the data may carry nodes for classes this
    // build leaves out.
    if (!isStructuralTag(node.tag())) {
      CDebugLog::instance().write(kLogCreatingPlainObject, node.name().c_str(), node.tag().c_str());
    }
    // Unknown tags still yield a node in the tree, with the plain declaration.
    return CObjectPtr(new CObject());
  }
  CObjectPtr object(entry->create());
  // The registry's declaration decides which attribute and event handlers the object answers to.
  if (object) object->classDeclaration = entry->declaration;
  return object;
}

CErrorPtr CObject::buildChild(const CDataNode& node, std::string_view childName,
                              bool asTemplateInstance, CObject*& created) {
  CObjectPtr object = instantiate(node);
  if (!object) return inContext(QLN_ERROR(kMsgCreateFailed, node.tag()));
  // Before it joins the tree, so that its root is right when its attribute
  // expressions are expanded.
  object->templateInstance = asTemplateInstance;
  object->setName(childName);
  CObject& added = *object;
  QLN_TRY(addChild(std::move(object)));
  // Filled only after joining the tree, so attribute expansion and path lookup already see its
  // parent and root.
  if (CErrorPtr error = added.fillFromNode(node)) {
    eraseChild(added);
    return QLN_PASS(error);
  }
  created = &added;
  return nullptr;
}

CErrorPtr CObject::fillFromNode(const CDataNode& node) {
  // Attributes come before children, and the first failure stops the fill.
  for (const auto& [attrName, attrValue] : node.attributes()) QLN_TRY(setAttr(attrName, attrValue));
  for (const CDataNode& childNode : node.children()) QLN_TRY(createChild(childNode));
  return nullptr;
}

CErrorPtr CObject::finishTemplateInstance(const CTemplateRequest& request, const CDataNode& body,
                                          CObject& instance) {
  if (request.requiredClass && !request.requiredClass(instance)) {
    return inContext(QLN_ERROR(kMsgInvalidObjectClass, body.tag(), request.childName));
  }
  // Request parameters are set after the template body's own attributes, so they override them.
  instance.owner = this;
  if (request.params) {
    for (const auto& [paramName, paramValue] : *request.params) {
      QLN_TRY(instance.setAttr(paramName, paramValue));
    }
  }
  // Initialised here, so the parent's initChilds() later skips this instance because its state is
  // no longer kStateCreated.
  QLN_TRY(instance.initialize());
  return nullptr;
}

// Each stage advances `state`, and a failing stage stops the later ones.
CErrorPtr CObject::initialize() {
  QLN_TRY(init());
  QLN_TRY(initData());
  QLN_TRY(initChilds());
  return nullptr;
}

// ---- Attributes ----

std::string CObject::getAttr(std::string_view name) const {
  // The full name is computed on request and never stored as an attribute.
  if (name == kAttrFullName) return fullName();
  const CAttrValue* value = findAttr(name);
  return value ? value->str() : std::string();
}

bool CObject::hasAttr(std::string_view name) const {
  return name == kAttrFullName || findAttr(name) != nullptr;
}

CErrorPtr CObject::setAttr(std::string_view name, std::string_view value) {
  // The expanded text is what gets stored and what the handler receives.
  std::string expanded = CAttrExpander::expand(*this, value);
  const CAttrHandler* handler = classDeclaration->findAttrHandler(name);
  const auto held = attributes.find(name);
  const bool existed = held != attributes.end();
  const CAttrValue previous = existed ? held->second : CAttrValue();
  // Stored before the handler runs, so the handler reads the new value through the object.
  attributes.insert_or_assign(std::string(name), CAttrValue(expanded));
  if (!handler) return nullptr;
  // On a rejected value the attribute goes back to its previous value, or is removed if it was
  // new. The error is then tagged with where the handler was declared.
  if (CErrorPtr error = handler->handler(*this, expanded)) {
    if (existed) {
      attributes.insert_or_assign(std::string(name), previous);
    } else {
      attributes.erase(attributes.find(name));
    }
    CErrorPtr declared = std::move(error).pass(handler->declaredAt);
    return QLN_PASS(declared);
  }
  return nullptr;
}

// An absent attribute reads as false, 0, 0.0 or empty text.
bool CObject::getAttrBool(std::string_view name) const {
  const CAttrValue* value = findAttr(name);
  return value && value->asBool();
}

double CObject::getAttrDouble(std::string_view name) const {
  const CAttrValue* value = findAttr(name);
  return value ? value->asDouble() : 0.0;
}

std::int32_t CObject::getAttrInt(std::string_view name) const {
  const CAttrValue* value = findAttr(name);
  return value ? value->asInt() : 0;
}

std::u32string CObject::getAttrText(std::string_view name) const {
  const CAttrValue* value = findAttr(name);
  return value ? value->asText() : std::u32string();
}

const CAttrValue* CObject::findAttr(std::string_view name) const {
  const auto found = attributes.find(name);
  return found == attributes.end() ? nullptr : &found->second;
}

// Collects names from here up to the root, skipping unnamed objects. An unnamed root with child
// "panel" and grandchild "knob" gives "panel.knob".
std::string CObject::fullName() const {
  std::vector<const std::string*> names;
  for (const CObject* object = this; object; object = object->parentObject) {
    if (!object->objectName.empty()) names.push_back(&object->objectName);
  }
  std::string joined;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    if (!joined.empty()) joined += kPathSeparator;
    joined += **name;
  }
  return joined;
}

CErrorPtr CObject::inContext(CErrorPtr error) const {
  // Labels the error with the full name of the object that raised it.
  error->setContext(fullName());
  return error;
}

// ---- Paths ----

CObject::CPathStart CObject::pathStart(std::string_view path) {
  // A path starting with '.' or '^' is taken relative to this object.
  if (!path.empty() && (path.front() == kPathSeparator || path.front() == kPathParent)) {
    return {this, path, CPathKind::relative};
  }
  if (path.starts_with(kSharedPrefix)) {
    return {sharedRoot(), path.substr(std::strlen(kSharedPrefix)), CPathKind::shared};
  }
  // Any other path starts at the subtree root, with a leading '/' dropped.
  if (!path.empty() && path.front() == kPathRoot) path.remove_prefix(1);
  return {rootObject, path, CPathKind::fromRoot};
}

// For "^^mixer.gain" it goes to the parent twice, then to child "mixer", then to its child "gain".
// Separators are skipped, so "a..b" also works, and any step that fails gives null.
CObject* CObject::walkPath(CObject* from, std::string_view rest) {
  CObject* current = from;
  std::size_t at = 0;
  while (current && at < rest.size()) {
    if (rest[at] == kPathParent) {
      current = current->parentObject;
      ++at;
    } else if (rest[at] == kPathSeparator) {
      ++at;
    } else {
      const std::size_t end = std::min(rest.find(kPathSeparator, at), rest.size());
      current = current->resolveChild(rest.substr(at, end - at), nullptr);
      at = end;
    }
  }
  return current;
}

CObject* CObject::findObject(std::string_view path) {
  const CPathStart start = pathStart(path);
  CObject* scope = start.object;
  CObject* found = walkPath(scope, start.rest);
  // Names that a template instance does not hold belong to the tree around it.
  while (!found && start.kind == CPathKind::fromRoot && scope->templateInstance &&
         scope->parentObject) {
    scope = scope->parentObject->rootObject;
    found = walkPath(scope, start.rest);
  }
  return found;
}

// Only the error messages use this. For base "panel" and rest "^x" it gives "panel^x".
std::string CObject::describePath(std::string_view path) {
  const CPathStart start = pathStart(path);
  const std::string base = start.object ? start.object->fullName() : std::string();
  const std::string described = joinPath(base, start.rest);
  return start.kind == CPathKind::shared ? kSharedPrefix + described : described;
}

CErrorPtr CObject::findObjectChecked(std::string_view path, CClassCheck requiredClass,
                                     CObject*& found) {
  CObject* object = findObject(path);
  if (!object) return inContext(QLN_ERROR(kMsgFindError, path, describePath(path)));
  if (requiredClass && !requiredClass(*object)) {
    return inContext(QLN_ERROR(kMsgCastError, path, describePath(path)));
  }
  found = object;
  return nullptr;
}

CErrorPtr CObject::findObjectByAttr(std::string_view attrName, CClassCheck requiredClass,
                                    CObject*& found) {
  const std::string path = getAttr(attrName);
  // An empty attribute is reported apart from a path that leads nowhere.
  if (path.empty()) return inContext(QLN_ERROR(kMsgAttrEmpty, attrName));
  CObject* object = findObject(path);
  if (!object) {
    return inContext(QLN_ERROR(kMsgAttrFindError, attrName, path, describePath(path)));
  }
  if (requiredClass && !requiredClass(*object)) {
    return inContext(QLN_ERROR(kMsgAttrCastError, attrName, path, describePath(path)));
  }
  found = object;
  return nullptr;
}

void CObject::setSharedRoot(CObject* newSharedRoot) {
  sharedTreeRoot.store(newSharedRoot);
}

CObject* CObject::sharedRoot() {
  return sharedTreeRoot.load();
}

// ---- Events ----

CErrorPtr CObject::runEvent(std::string_view name, CEventParams& params) {
  QLN_TRY(handleEvent(name, params, nullptr));
  return nullptr;
}

std::uint32_t CObject::listenObject(CObject& sender, std::string_view event, CObject& listener,
                                    std::string_view handlerName) {
  // A listener without the named handler gets no subscription, and the call returns 0.
  if (!listener.classDeclaration->findEventHandler(handlerName)) {
    CDebugLog::instance().write(kLogHandlerNotFound, std::string(handlerName).c_str());
    return 0;
  }
  // Both sides record the same id, which lets either one remove the other's entry.
  const std::uint32_t id = nextSubscriptionId.fetch_add(1);
  sender.subscribers.push_back({id, std::string(event), &listener, std::string(handlerName)});
  listener.listenings.push_back({id, &sender});
  return id;
}

CErrorPtr CObject::notifyListeners(std::string_view event, CEventParams params) {
  // The flag is made on first use and shared. The local copy keeps it readable even if a handler
  // destroys this object.
  if (!alive) alive = std::make_shared<bool>(true);
  const std::shared_ptr<bool> senderAlive = alive;
  params.insert_or_assign(kParamSender, fullName());
  params.insert_or_assign(kParamEventName, std::string(event));
  // The ids are gathered first, and each one is looked up again before use, because handlers may
  // add or remove subscriptions.
  std::vector<std::uint32_t> due;
  for (const CSubscription& subscription : subscribers) {
    if (subscription.event == event) due.push_back(subscription.id);
  }
  for (const std::uint32_t id : due) {
    // A handler may have released this object or another listener.
    if (!*senderAlive) break;
    const auto subscription =
        std::find_if(subscribers.begin(), subscribers.end(),
                     [id](const CSubscription& candidate) { return candidate.id == id; });
    if (subscription == subscribers.end()) continue;
    CObject& listener = *subscription->listener;
    // Copied, because the handler may erase this subscription.
    const std::string handlerName = subscription->handlerName;
    params.insert_or_assign(kParamListener, listener.fullName());
    params.insert_or_assign(kParamListenerId, std::to_string(id));
    params.insert_or_assign(kParamListenerProc, handlerName);
    // The first handler error stops the remaining listeners.
    QLN_TRY(listener.handleEvent(handlerName, params, this));
  }
  return nullptr;
}

void CObject::endSubscriptions() {
  // Taken out first: an object that listens to itself appears in both lists.
  const std::vector<CSubscription> ownSubscribers = std::move(subscribers);
  const std::vector<CListening> ownListenings = std::move(listenings);
  subscribers.clear();
  listenings.clear();
  for (const CSubscription& subscription : ownSubscribers) {
    std::vector<CListening>& theirs = subscription.listener->listenings;
    std::erase_if(theirs, [&](const CListening& entry) { return entry.id == subscription.id; });
  }
  for (const CListening& listening : ownListenings) {
    std::vector<CSubscription>& theirs = listening.sender->subscribers;
    std::erase_if(theirs, [&](const CSubscription& entry) { return entry.id == listening.id; });
  }
}

CErrorPtr CObject::notifyOwner() {
  // With no owner target set, there is nothing to notify.
  if (!ownerTarget) return nullptr;
  QLN_TRY(ownerTarget->onOwnerNotification(*this));
  return nullptr;
}

CErrorPtr CObject::onReleaseChildBridged(CEventParams&, CObject* sender) {
  // releaseChild() refuses a sender that is not this object's child.
  QLN_TRY(releaseChild(*sender));
  return nullptr;
}

}  // namespace qln
