// The names raw-data files get on the PC when their plain names meet: numbered ones, within the
// length a file name may have, the same whatever the order of the listing.
#include "instrument/RawFileLocalNames.h"
#include "instrument/link/SftpWire.h"

#include <gtest/gtest.h>

namespace {

QString remote(const QByteArray& bytes) { return sftpwire::nameText(bytes); }

TEST(RawFileLocalNames, NamesThatMeetAreNumberedBeforeTheirExtension)
{
    const QByteArray longStem(250, 'a'); // with "_.raw": 255 bytes, the most a name may have
    struct Case {
        const char* what;
        std::vector<QByteArray> names;
        std::vector<QByteArray> local; // of each name
    };
    const std::vector<Case> cases = {
        {"noExtension", {"n\xff", "n_"}, {"n_~2", "n_"}},
        {"leadingDot", {".x\xff", ".x_"}, {".x_~2", ".x_"}},
        {"lastDot", {"m.1\xff.txt", "m.1_.txt"}, {"m.1_~2.txt", "m.1_.txt"}},
        {"longName", {longStem + "\xff.raw", longStem + "_.raw"}, {QByteArray(249, 'a') + "~2.raw", longStem + "_.raw"}},
        {"repeated", {"r\xff", "r\xff", "r_"}, {"r_~2", "r_~2", "r_"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList names;
        for (const QByteArray& name : c.names)
            names << remote(name);
        QStringList reversed = names;
        std::reverse(reversed.begin(), reversed.end());
        const RawFileLocalNames inOrder(names);
        const RawFileLocalNames inReverse(reversed);
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(inOrder.localName(names[qsizetype(i)]).toUtf8(), c.local[i]);
            EXPECT_EQ(inReverse.localName(names[qsizetype(i)]), inOrder.localName(names[qsizetype(i)]));
            EXPECT_LE(inOrder.localName(names[qsizetype(i)]).toUtf8().size(), RawFileLocalNames::MaxNameBytes);
        }
    }
}

} // namespace
