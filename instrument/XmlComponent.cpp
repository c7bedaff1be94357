/*
 * Builds a flat list of element nodes in document order from XML text, each node linked to its
 * parent and children and holding its own text; the lookups then walk that list or one node's
 * children. LoadXml must run first, and every Node pointer handed out points into _nodes, which
 * the next LoadXml clears.
 */
#include "instrument/XmlComponent.h"

#include <QXmlStreamReader>

bool XmlComponent::LoadXml(const QString& text)
{
    _nodes.clear();
    _error.clear();
    QXmlStreamReader reader(text);
    Node* current = nullptr;
    int depth = 0;
    // Clearing the nodes here means a refused document leaves nothing half-built; it returns false
    // so each case can return it directly.
    auto failWith = [this](const QString& why) {
        _nodes.clear();
        _error = why;
        return false;
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        // Refused as soon as the reader meets them, so no declared entity is ever expanded.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return failWith(QStringLiteral("Document type declarations and entities are not accepted"));
        case QXmlStreamReader::StartElement: {
            // Checked before the node is made, so at most MaxElements nodes and MaxDepth levels of
            // nesting are ever held.
            if (_nodes.size() >= MaxElements || depth >= MaxDepth)
                return failWith(QStringLiteral("The document is too large"));
            auto node = std::make_unique<Node>();
            node->tag = reader.name().toString();
            node->parent = current;
            // Equals the node's index in _nodes, since the push_back below follows; SearchForTag
            // starts its scan from it.
            node->order = _nodes.size();
            if (current != nullptr)
                current->children.push_back(node.get());
            current = node.get();
            _nodes.push_back(std::move(node));
            ++depth;
            break;
        }
        case QXmlStreamReader::EndElement:
            if (current != nullptr)
                current = current->parent;
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (current != nullptr)
                current->ownText += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        return failWith(reader.errorString());
    // A reader error has already returned above, so a false here means no element was read and
    // _error stays empty.
    return !_nodes.empty();
}

const XmlComponent::Node* XmlComponent::SearchForTag(const Node* after, const QString& tag) const
{
    // Passing the previous result continues the scan: a node with order 4 starts the search at
    // index 5.
    for (size_t i = after != nullptr ? after->order + 1 : 0; i < _nodes.size(); ++i)
        if (_nodes[i]->tag == tag)
            return _nodes[i].get();
    return nullptr;
}

QString XmlComponent::GetChildContent(const Node* node, const QString& tag)
{
    return content(GetNthChildWithTag(node, tag, 0));
}

int XmlComponent::NumChildrenHavingTag(const Node* node, const QString& tag)
{
    if (node == nullptr)
        return 0;
    int n = 0;
    for (const Node* child : node->children)
        n += child->tag == tag ? 1 : 0;
    return n;
}

const XmlComponent::Node* XmlComponent::GetNthChildWithTag(const Node* node, const QString& tag, int n)
{
    if (node == nullptr || n < 0)
        return nullptr;
    for (const Node* child : node->children)
        if (child->tag == tag && n-- == 0)
            return child;
    return nullptr;
}
