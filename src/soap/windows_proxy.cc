/*
 * Turns a stored proxy list and exception list, plus a URL's scheme and host, into one proxy URL,
 * or an empty string for a direct connection. Exceptions are tested first, so an excepted host
 * goes direct whatever the proxy list holds. Both lists are split into views of the caller's text;
 * only the result is a copy.
 */
#include "soap/windows_proxy.h"

#include <vector>

namespace vorn {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::vector<std::string_view> Entries(std::string_view list) {
  std::vector<std::string_view> entries;
  size_t i = 0;
  while (i < list.size()) {
    size_t end = list.find_first_of("; \t\r\n", i);
    if (end == std::string_view::npos) end = list.size();
    // Adjacent separators, as in "a; b", give no empty entry.
    if (end > i) entries.push_back(list.substr(i, end - i));
    i = end + 1;
  }
  return entries;
}

// Case-insensitive, "*" for any run of characters (none included).
bool WildcardMatch(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && Lower(pattern[p]) == Lower(text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // The latest "*" takes one more character and matching restarts behind it: "*ab" against
      // "aab" fails at index 1, resumes there and matches.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool Bypassed(std::string_view bypass_list, std::string_view host) {
  for (std::string_view entry : Entries(bypass_list)) {
    if (SameText(entry, "<local>")) {
      if (host.find('.') == std::string_view::npos) return true;
      continue;
    }
    size_t scheme_end = entry.find("://");
    if (scheme_end != std::string_view::npos) entry.remove_prefix(scheme_end + 3);
    if (WildcardMatch(entry, host)) return true;
  }
  return false;
}

}  // namespace

std::string WindowsProxyFor(std::string_view proxy_list, std::string_view bypass_list, std::string_view scheme,
                            std::string_view host) {
  if (Bypassed(bypass_list, host)) return {};
  std::string_view chosen;
  for (std::string_view entry : Entries(proxy_list)) {
    size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      chosen = entry;
      break;
    }
    if (SameText(entry.substr(0, equals), scheme)) {
      chosen = entry.substr(equals + 1);
      break;
    }
  }
  // An entry such as "https=" ends the search with nothing chosen, so https goes direct even if
  // later entries would apply.
  if (chosen.empty()) return {};
  // The system's entries name the proxy host; the way to talk to it is plain HTTP (CONNECT).
  if (chosen.find("://") != std::string_view::npos) return std::string(chosen);
  return "http://" + std::string(chosen);
}

}  // namespace vorn
