// The views the project explorer opens.
#include "app/ProjectExplorerCommands.h"

#include "core/KXException.h"

TProjectExplorerViews defaultProjectExplorerViews()
{
    TProjectExplorerViews v;
    v.tableView = [](const TWindowBaseParams&, const std::shared_ptr<TInternalProject>&, int, TDockableWindowControl*,
                     TExportDialogState&) -> TWindowToolBaseFrame* {
        throw KXException(QStringLiteral("The table view is not available yet."));
    };
    v.summaryView = [](const TWindowBaseParams&, const std::shared_ptr<TInternalProject>&,
                       TMenuController*) -> TWindowToolBaseFrame* {
        throw KXException(QStringLiteral("The project summary is not available yet."));
    };
    return v;
}
