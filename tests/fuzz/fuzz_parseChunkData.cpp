// Arbitrary bytes as typed chunk data. What the parser accepts it writes back
// byte for byte, as the layout has one encoding per set of entries; what it
// refuses leaves the entries it held.
#include <cstdlib>
#include <vector>

#include "PluginInterface/AAX_CChunkDataParser.h"
#include "PluginInterface/AAX_Codes.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qln::AAX_CChunkDataParser parser;
  parser.addInt32("held", 1);
  if (parser.parse(data, size) == qln::kResultNoError) {
    check(parser.serialize() == std::vector<std::uint8_t>(data, data + size));
  } else {
    check(parser.entryCount() == 1 && parser.keys()[0] == "held");
  }
  return 0;
}
