#include "tests/core/ProjectHandlerSupport.h"

namespace projecttest {

HandlerWorld::HandlerWorld()
    : handler(std::make_unique<TProjectHandler>(storage, storage + QStringLiteral("/projects.qevaproj")))
{
}

std::shared_ptr<TInternalProjectGroup> HandlerWorld::group(const QString& name)
{
    auto g = handler->createNewProjectGroup();
    TProjectTreeNodeData node;
    for (const auto& n : handler->projectGroupNodes())
        if (n.data.group() == g)
            node = n.data;
    handler->renameProjectGroup(node, name);
    return g;
}

const TProjectTreeNodeData& HandlerWorld::groupNode(int g) const
{
    return handler->projectGroupNodes().at(static_cast<size_t>(g)).data;
}

const TProjectTreeNodeData& HandlerWorld::projectNode(int g, int p) const
{
    return handler->projectGroupNodes().at(static_cast<size_t>(g)).children.at(static_cast<size_t>(p)).data;
}

QString HandlerWorld::savedList()
{
    handler->setProjectModified(true);
    handler->save();
    QString text = QString::fromUtf8(readFileBytes(listFile()));
    text.replace(storage, QStringLiteral("%S"));
    text.replace(src, QStringLiteral("%R"));
    return text;
}

QByteArray HandlerWorld::listText(const QString& text) const
{
    QString t = text;
    t.replace(QStringLiteral("%S"), storage);
    t.replace(QStringLiteral("%R"), src);
    return t.toUtf8();
}

QString listOf(const QStringList& groupLines)
{
    if (groupLines.isEmpty())
        return QStringLiteral("<?xml version=\"1.0\"?>\r\n<Projectgroups/>\r\n");
    QString out = QStringLiteral("<?xml version=\"1.0\"?>\r\n<Projectgroups>\r\n");
    for (const QString& line : groupLines)
        out += QStringLiteral("  ") + line + QStringLiteral("\r\n");
    return out + QStringLiteral("</Projectgroups>\r\n");
}

} // namespace projecttest
