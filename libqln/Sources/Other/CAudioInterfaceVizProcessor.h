#pragma once

#include <string>
#include <vector>

#include "Core/CError.h"
#include "Core/CInputStream.h"

namespace qln {

// The editor-side consumer of visualisation messages that the audio interface
// client forwards. Every operation runs on the [editor thread], from the
// client connector's delivery, with the client's lock held.
class CAudioInterfaceVizProcessor {
 public:
  virtual ~CAudioInterfaceVizProcessor() = default;

  // Visualisation data will start to flow.
  virtual void start() = 0;
  // Visualisation data stops.
  virtual void stop() = 0;
  // Drops every record held so far.
  virtual void clear() = 0;
  // One "viz-data" payload; `in` stands after the listener id, at the pull
  // time. A failure stops the client's current batch of messages.
  virtual CErrorPtr dataReceived(CInputStream& in) = 0;
  // The export slot names, in slot order (empty for slots without a name).
  virtual void exportSlotNamesReceived(std::vector<std::string> names) = 0;
};

}  // namespace qln
