// The answers a list run keeps in the input folder (position 11): respuestaa5_lista_<n>.xml.
#ifndef VORN_PADRON_LIST_ANSWER_DUMPS_H_
#define VORN_PADRON_LIST_ANSWER_DUMPS_H_

#include <string>
#include <string_view>

namespace vorn {

// Whether name is that of an answer a list run keeps: respuestaa5_lista_<n>.xml, n = 1, 2, ...
bool IsListAnswerName(std::string_view name);

// The answers kept by an earlier list run would pass for this run's: one of 3 requests leaves
// respuestaa5_lista_4.xml of a run of 4 beside its own. Only a regular file or a link goes (a
// dangling one included); a folder or a device of that name is left alone.
void RemoveOlderListAnswers(const std::string& input_folder);

}  // namespace vorn

#endif  // VORN_PADRON_LIST_ANSWER_DUMPS_H_
