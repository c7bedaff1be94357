/*
 * Turns the answers to one folder's READDIR requests into `listing` and decides whether to ask
 * again. Every SftpFolderListing of an operation adds to the counters of the one SftpListingBudget
 * it shares, so the folder count, time, answer bytes, entries and empty answers are bounded over
 * all folders together. take checks those bounds before it reads the names, so a passed bound
 * fails the very next answer.
 */
#include "instrument/link/SftpFolderListing.h"

#include "instrument/link/ListedFile.h"

using namespace sftpwire;
using listedfile::stampOf;

SftpFolderListing::SftpFolderListing(SftpListingBudget& budget) : _budget(budget)
{
    // Counted at construction, but reported only by the first take, so the caller learns it
    // through the usual Failed path.
    _tooManyFolders = ++_budget._folders > SftpListingBudget::MaxFolders;
}

SftpFolderListing::Next SftpFolderListing::take(const Reply& reply, QString& error)
{
    if (_tooManyFolders) {
        error = QStringLiteral("the instrument's listing holds more than %1 folders").arg(SftpListingBudget::MaxFolders);
        return Next::Failed;
    }
    if (_budget._since.elapsed() > SftpListingBudget::MaxMilliseconds) {
        error = QStringLiteral("the instrument's listing took longer than %1 minutes").arg(SftpListingBudget::MaxMilliseconds / 60000);
        return Next::Failed;
    }
    // End of folder, before any bound counts its bytes.
    if (reply.type == FXP_STATUS && reply.status == FX_EOF)
        return Next::Done;
    if (reply.type != FXP_NAME) {
        error = answerText(reply);
        return Next::Failed;
    }
    // Only NAME answers count toward the bytes. `reply.length` is the message's length on the
    // wire.
    _budget._answerBytes += reply.length;
    if (_budget._answerBytes > SftpListingBudget::MaxAnswerBytes) {
        error = QStringLiteral("the instrument's listing is larger than %1 MiB").arg(SftpListingBudget::MaxAnswerBytes >> 20);
        return Next::Failed;
    }
    // Every name counts, including the repeated dots skipped below.
    _budget._entries += reply.names.size();
    if (_budget._entries > SftpListingBudget::MaxEntries) {
        error = QStringLiteral("the instrument's listing holds more than %1 entries").arg(SftpListingBudget::MaxEntries);
        return Next::Failed;
    }
    bool brought = false;
    for (const NameEntry& name : reply.names) {
        const bool dot = name.name == ".";
        if (dot || name.name == "..") {
            // The first "." or ".." counts as an entry that brought something. For example, an
            // answer holding only a "." seen before brings nothing and adds to the empty answers.
            bool& seen = dot ? _seenDot : _seenDotDot;
            if (seen)
                continue;
            seen = true;
        } else if (name.name.size() > SftpListingBudget::MaxNameBytes) {
            error = QStringLiteral("the instrument listed a name of %1 bytes; a file name on the PC has at most %2")
                        .arg(name.name.size())
                        .arg(SftpListingBudget::MaxNameBytes);
            return Next::Failed;
        }
        brought = true;
        SftpDirEntry entry;
        // The name's bytes as they came: one that is no UTF-8 still names its file when sent back.
        entry.name = nameText(name.name);
        entry.type = typeText(name.attributes);
        // A name without a size is listed as 0 bytes.
        entry.size = sizeOf(name.attributes, 0);
        entry.stamp = stampOf(name.attributes);
        listing.entries.push_back(std::move(entry));
    }
    // Never reset: answers that bring nothing are bounded over the whole operation, whatever comes
    // between them.
    if (!brought && ++_budget._emptyAnswers > SftpListingBudget::MaxEmptyAnswers) {
        error = QStringLiteral("the instrument answered %1 times with no new entry and no end").arg(_budget._emptyAnswers);
        return Next::Failed;
    }
    return Next::AskAgain;
}
