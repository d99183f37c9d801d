/*
 * Runs expat over the whole text in one call and gathers the elements into a flat vector, in the
 * order of their start tags. The three handlers share one Parsing record through expat's user
 * data: a start tag appends an element and pushes its index, character data goes to the innermost
 * open element, and an end tag pops the index. After a parse error the elements gathered so far
 * stay in the result beside the error text.
 */
#include "xml_document.h"

#include <expat.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

struct Parsing {
    XmlDocument document;
    // Indices, not pointers, because elements may reallocate as it grows. With b nested in a, it
    // goes {0}, {0, 1}, {0}, {}.
    std::vector<std::size_t> open;  // the elements not yet closed, innermost last
};

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* parsing = static_cast<Parsing*>(data);
    XmlElement element;
    element.name = name;
    // Expat passes names and values alternately and ends the array with a null name.
    for (const XML_Char** pair = attributes; *pair; pair += 2) element.attributes[pair[0]] = pair[1];
    parsing->open.push_back(parsing->document.elements.size());
    parsing->document.elements.push_back(std::move(element));
}

void XMLCALL endElement(void* data, const XML_Char*) { static_cast<Parsing*>(data)->open.pop_back(); }

void XMLCALL characters(void* data, const XML_Char* text, int length) {
    auto* parsing = static_cast<Parsing*>(data);
    if (!parsing->open.empty())
        parsing->document.elements[parsing->open.back()].text.append(text, static_cast<std::size_t>(length));
}

}  // namespace

std::string XmlElement::attribute(const std::string& key) const {
    const auto found = attributes.find(key);
    return found == attributes.end() ? "" : found->second;
}

double XmlElement::number(const std::string& key) const {
    const std::string value = attribute(key);
    char* end = nullptr;
    const double parsed = std::strtod(value.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12px" leaves end at "p" and gives
    // NaN. An empty value leaves end at the terminator and needs its own test.
    return value.empty() || *end != '\0' ? std::nan("") : parsed;
}

std::vector<XmlElement> XmlDocument::all(const std::string& name, const std::string& cls) const {
    std::vector<XmlElement> found;
    for (const XmlElement& element : elements)
        if (element.name == name && (cls.empty() || element.attribute("class") == cls)) found.push_back(element);
    return found;
}

XmlDocument parseXml(const std::string& text) {
    const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate("UTF-8"), XML_ParserFree);
    Parsing parsing;
    XML_SetUserData(parser.get(), &parsing);
    XML_SetElementHandler(parser.get(), startElement, endElement);
    XML_SetCharacterDataHandler(parser.get(), characters);
    // XML_TRUE marks this as the last piece, so an element left open is an error.
    if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_ERROR)
        parsing.document.error = std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
                                 std::to_string(XML_GetCurrentLineNumber(parser.get()));
    return std::move(parsing.document);
}
