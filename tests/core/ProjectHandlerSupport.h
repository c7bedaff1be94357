// A project handler over a temporary storage folder, with helpers to read its list and nodes.
#pragma once

#include "core/model/InternalProject.h"
#include "core/model/InternalProjectGroup.h"
#include "core/model/MM_ProjectHandler.h"
#include "tests/core/ProjectTestSupport.h"

#include <memory>

namespace projecttest {

struct HandlerWorld : World {
    std::unique_ptr<TProjectHandler> handler;
    HandlerWorld();
    QString listFile() const { return storage + QStringLiteral("/projects.qevaproj"); }
    // A new group (made by the handler) renamed to `name`.
    std::shared_ptr<TInternalProjectGroup> group(const QString& name);
    const TProjectTreeNodeData& groupNode(int g) const;
    const TProjectTreeNodeData& projectNode(int g, int p) const;
    // The saved list file with the storage folder written as %S and the sources as %R.
    QString savedList();
    // A list text with %S and %R put in.
    QByteArray listText(const QString& text) const;
    QStringList messages() const { return prompter.messagesWithoutTime(); }
};

// The list file's XML for the given "Projectgroup" lines (each a full line without indentation
// of the root), with declaration and root.
QString listOf(const QStringList& groupLines);

} // namespace projecttest
