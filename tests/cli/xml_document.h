// XML documents that the tool writes (SVG pictures), parsed by expat into a flat list of elements.
#ifndef ARTMAP_TESTS_CLI_XML_DOCUMENT_H
#define ARTMAP_TESTS_CLI_XML_DOCUMENT_H

#include <map>
#include <string>
#include <vector>

struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;  // the character data directly inside the element

    std::string attribute(const std::string& key) const;  // empty when absent
    double number(const std::string& key) const;          // the attribute as a number; NaN when it is none
};

struct XmlDocument {
    std::string error;                 // empty for a well-formed document; else expat's complaint and line
    std::vector<XmlElement> elements;  // every element, in document order

    // The elements of this name, and of this class attribute when cls is not empty.
    std::vector<XmlElement> all(const std::string& name, const std::string& cls = "") const;
};

XmlDocument parseXml(const std::string& text);

#endif
