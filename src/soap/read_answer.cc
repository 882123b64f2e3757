/*
 * Flattens an answer into pairs, gathering named-node text only while debug is on; otherwise
 * ReplaceNamedNodes gets an empty string.
 */
#include "soap/read_answer.h"

#include <string>

#include "report/run.h"

namespace vorn {

PairList ReadAnswer(const Run& run, std::string_view answer, AnswerFilter filter) {
  const DebugFiles debug = run.debug_files();
  std::string named_nodes;
  PairList pairs = FlattenAnswer(answer, filter, debug.on() ? &named_nodes : nullptr);
  debug.ReplaceNamedNodes(named_nodes);
  return pairs;
}

}  // namespace vorn
