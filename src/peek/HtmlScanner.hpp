#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Linear scans over HTML text for the link-preview extraction. Each gives what a
// global regular-expression search of the named pattern gives (ICU semantics:
// leftmost match, lazy bodies, case-insensitive tag names), but in one pass: a
// pattern whose opener finds no closer stops there, because no later opener could
// find one either.
namespace quarn::htmlscan {

// Every match of "<meta\b[^>]*>", whole, in order.
std::vector<std::string_view> metaTags(std::string_view text);

// Group 1 of the first match of "<title\b[^>]*>([\s\S]*?)</title>".
std::optional<std::string_view> titleText(std::string_view text);

// Group 1 of every match of "<p\b[^>]*>([\s\S]*?)</p>", in order.
std::vector<std::string_view> paragraphs(std::string_view text);

// Every match of "<NAME\b[\s\S]*?</NAME>" (NAME lower-case ASCII) replaced by one space.
std::string removeElements(std::string_view text, std::string_view name);
// Every match of "<!--[\s\S]*?-->" replaced by one space.
std::string removeComments(std::string_view text);

// Every match of "<[^>]+>" replaced by one space.
std::string replaceTags(std::string_view text);

// Every run of white space ("\s+") replaced by one space.
std::string foldWhitespace(std::string_view text);

// The matches of the attribute pattern
// ([a-zA-Z:_-]+)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)), as name and value, in order.
std::vector<std::pair<std::string_view, std::string_view>> attributes(std::string_view tag);

// True when the code point at `pos` starts a word boundary after a word character
// (ICU's \b following a letter): the end of the text, or a character that neither
// continues a word nor combines with the one before.
bool boundaryAfterWord(std::string_view text, size_t pos);

}  // namespace quarn::htmlscan
