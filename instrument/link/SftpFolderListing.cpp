#include "instrument/link/SftpFolderListing.h"

#include "instrument/link/ListedFile.h"

using namespace sftpwire;
using listedfile::stampOf;

SftpFolderListing::Next SftpFolderListing::take(const Reply& reply, QString& error)
{
    if (reply.type == FXP_STATUS && reply.status == FX_EOF)
        return Next::Done;
    if (reply.type != FXP_NAME) {
        error = answerText(reply);
        return Next::Failed;
    }
    _answerBytes += reply.length;
    if (_answerBytes > MaxAnswerBytes) {
        error = QStringLiteral("the instrument's listing of the folder is larger than %1 MiB").arg(MaxAnswerBytes >> 20);
        return Next::Failed;
    }
    if (reply.names.empty() && ++_emptyAnswers > MaxEmptyAnswers) {
        error = QStringLiteral("the instrument answered %1 times with no entry and no end").arg(_emptyAnswers);
        return Next::Failed;
    }
    if (listing.entries.size() + reply.names.size() > MaxEntries) {
        error = QStringLiteral("the folder holds more than %1 entries").arg(MaxEntries);
        return Next::Failed;
    }
    for (const NameEntry& name : reply.names) {
        SftpDirEntry entry;
        // The name's bytes as they came: one that is no UTF-8 still names its file when sent back.
        entry.name = nameText(name.name);
        entry.type = typeText(name.attributes);
        entry.size = sizeOf(name.attributes, 0);
        entry.stamp = stampOf(name.attributes);
        listing.entries.push_back(std::move(entry));
    }
    return Next::AskAgain;
}
