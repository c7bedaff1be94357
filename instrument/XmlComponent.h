// A small read-only XML document: elements in document order with their own text, for the summaries.
#pragma once

#include <QString>
#include <memory>
#include <vector>

class XmlComponent {
public:
    struct Node {
        QString tag;
        QString ownText; // the element's own text and CDATA children joined (not its descendants')
        Node* parent = nullptr;
        std::vector<Node*> children;
        size_t order = 0; // position in document order
    };

    // Reads the text. A text that is not well-formed, holds a document type declaration (no DTD,
    // no entities are ever loaded) or passes the size limits leaves an empty document; false then.
    bool LoadXml(const QString& text);
    bool isEmpty() const { return _nodes.empty(); }
    const QString& errorText() const { return _error; }

    // The document element, or nullptr.
    const Node* root() const { return _nodes.empty() ? nullptr : _nodes.front().get(); }
    // The next element named tag after `after` in document order (from the start when nullptr).
    const Node* SearchForTag(const Node* after, const QString& tag) const;
    // Own text of the first direct child named tag ("" when none).
    static QString GetChildContent(const Node* node, const QString& tag);
    static int NumChildrenHavingTag(const Node* node, const QString& tag);
    static const Node* GetNthChildWithTag(const Node* node, const QString& tag, int n);
    static QString content(const Node* node) { return node != nullptr ? node->ownText : QString(); }

    static constexpr size_t MaxElements = 2000000;
    static constexpr int MaxDepth = 256;

private:
    std::vector<std::unique_ptr<Node>> _nodes; // document order
    QString _error;
};
