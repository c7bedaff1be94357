/*
 * Reads a protocol or spread XML document into the current record prCurrent. parse loads prXML
 * into a fresh XmlComponent and checks for a Protocol tag before a Spread tag, so a document with
 * both is taken as a protocol. The analysers fill names and counts, and they fill the electrode
 * ranges only when analyzeProtocol or analyzeSpread is set. The ranges start at bounds that any
 * compared value replaces. prValidData keeps the analyser's answer, while parse itself always
 * returns true.
 */
#include "instrument/KXXML.h"

#include "common/FloatText.h"
#include "common/KXException.h"

#include <algorithm>
#include <climits>

namespace {

// Start values of the ranges: the first compared value replaces each one, and a range that sees no
// values keeps them.
constexpr int StartMin = 2147483647;
constexpr int StartMax = -2147483647;

// Numbers are read from the element's text without the blanks around it (the instrument's own
// files write "<Tx> 1 2 </Tx>").
int integerOf(const QString& text) { return strToInt(text.trimmed()); }

} // namespace

// Everything in the record goes back to its default except FullPath, which survives the reset.
void KXXMLClass::clearRecord(TKXData& record)
{
    const QString fullPath = record.FullPath;
    record = TKXData{};
    record.FullPath = fullPath;
}

// Splits text at each separator. With limit > 0 it returns at most limit parts, the last holding
// the unsplit rest: separator " ", text "1 2 3" and limit 2 give "1" and "2 3". Empty text gives
// no parts and returns 0.
int KXXMLClass::splitText(const QString& separator, const QString& text, QStringList& parts, int limit)
{
    parts.clear();
    QString rest = text;
    while (!rest.isEmpty()) {
        const qsizetype at = rest.indexOf(separator);
        if (at < 0 || (limit > 0 && parts.size() == limit - 1)) {
            parts.append(rest);
            break;
        }
        parts.append(rest.left(at));
        rest = rest.mid(at + separator.size());
    }
    return int(parts.size());
}

void KXXMLClass::readNumberPair(int& low, int& high, const QString& text)
{
    QStringList parts;
    // A pair "7 3" yields low 3 and high 7, and "5" yields 5 and 5. Blank text leaves no parts and
    // raises ConvertException.
    splitText(QStringLiteral(" "), text.trimmed(), parts, 2);
    if (parts.isEmpty())
        throw ConvertException(QStringLiteral("'' is not a valid integer value"));
    const int a = integerOf(parts[0]);
    // A single number (one electrode) stands for both ends of the pair.
    const int b = parts.size() > 1 ? integerOf(parts[1]) : a;
    low = std::min(a, b);
    high = std::max(a, b);
}

bool KXXMLClass::parse()
{
    prValidData = false;
    clearRecord(prCurrent);
    // A new component for each parse, so nodes from an earlier document never mix in. With empty
    // prXML nothing is loaded.
    myXML = std::make_unique<XmlComponent>();
    if (!prXML.isEmpty())
        myXML->LoadXml(prXML);
    if (myXML->SearchForTag(nullptr, QStringLiteral("Protocol")) != nullptr) {
        prCurrent.isProtocol = true;
        prCurrent.isSpread = false;
        prCurrent.Datatype = QStringLiteral("Protocol");
        prValidData = analyzeProtocolFile();
    } else if (myXML->SearchForTag(nullptr, QStringLiteral("Spread")) != nullptr) {
        prCurrent.isProtocol = false;
        prCurrent.isSpread = true;
        prCurrent.Datatype = QStringLiteral("Spread");
        prValidData = analyzeSpreadFile();
    } else {
        prCurrent.Description = QStringLiteral("NOT QEVA KX FILE");
    }
    // prValidData, not this return value, tells whether the document held usable data.
    return true;
}

bool KXXMLClass::analyzeProtocolFile()
{
    const XmlComponent& xml = *myXML;
    const XmlComponent::Node* root = xml.root();
    prCurrent.usedSpreads.clear();
    prCurrent.cableConfig.clear();
    prCurrent.Name = XmlComponent::GetChildContent(root, QStringLiteral("Name"));
    prCurrent.Description = XmlComponent::GetChildContent(root, QStringLiteral("Description"));

    bool found = false;
    for (const XmlComponent::Node* node = xml.SearchForTag(nullptr, QStringLiteral("SpreadFile")); node != nullptr;
         node = xml.SearchForTag(node, QStringLiteral("SpreadFile"))) {
        found = true;
        // Names are joined with ", " and the list is cut to 255 characters after each addition.
        // For example, "a.xml" then "b.xml" give "a.xml, b.xml".
        ++prCurrent.numberOfUsedSpreads;
        const QString text = XmlComponent::content(node);
        prCurrent.usedSpreads = prCurrent.numberOfUsedSpreads == 1 ? text : prCurrent.usedSpreads + QStringLiteral(", ") + text;
        prCurrent.usedSpreads.truncate(255);
    }

    if (analyzeProtocol) {
        prCurrent.minTX = prCurrent.minRX = StartMin;
        prCurrent.maxTX = prCurrent.maxRX = StartMax;
        prCurrent.numberOfTX = prCurrent.numberOfRX = 0;
        // One walk over the measure's children per tag: a measure may hold hundreds of thousands
        // of them, and looking each one up by its index made the analysis quadratic.
        auto count = [](const XmlComponent::Node* measure, const QString& tag, int& number, int& minimum,
                        int& maximum, bool& has0) {
            // Every tagged child is counted, but only non-blank ones feed the range. Positive
            // values widen minimum and maximum, a 0 only sets has0, and negative values are
            // ignored.
            number += XmlComponent::NumChildrenHavingTag(measure, tag);
            for (const XmlComponent::Node* child : measure->children) {
                if (child->tag != tag)
                    continue;
                const QString& text = child->ownText;
                if (text.trimmed().isEmpty())
                    continue;
                int low = 0;
                int high = 0;
                readNumberPair(low, high, text);
                for (const int v : {low, high}) {
                    if (v > 0) {
                        minimum = std::min(minimum, v);
                        maximum = std::max(maximum, v);
                    } else if (v == 0) {
                        has0 = true;
                    }
                }
            }
        };
        for (const XmlComponent::Node* measure = xml.SearchForTag(nullptr, QStringLiteral("Measure")); measure != nullptr;
             measure = xml.SearchForTag(measure, QStringLiteral("Measure"))) {
            count(measure, QStringLiteral("Tx"), prCurrent.numberOfTX, prCurrent.minTX, prCurrent.maxTX, prCurrent.TXHas0);
            count(measure, QStringLiteral("Rx"), prCurrent.numberOfRX, prCurrent.minRX, prCurrent.maxRX, prCurrent.RXHas0);
        }
        // Zero becomes the minimum only when no positive value was seen. Tx values 0 and 4 give
        // minTX 4, while 0 alone gives minTX 0 and leaves maxTX at its start value.
        if (prCurrent.minTX == StartMin && prCurrent.TXHas0)
            prCurrent.minTX = 0;
        if (prCurrent.minRX == StartMin && prCurrent.RXHas0)
            prCurrent.minRX = 0;
    }
    // Validity rests only on whether any SpreadFile tag was found, not on the Tx/Rx ranges.
    return found;
}

bool KXXMLClass::analyzeSpreadFile()
{
    const XmlComponent& xml = *myXML;
    const XmlComponent::Node* root = xml.root();
    prCurrent.usedSpreads.clear();
    prCurrent.cableConfig.clear();
    prCurrent.Name = XmlComponent::GetChildContent(root, QStringLiteral("Name"));
    prCurrent.Description = XmlComponent::GetChildContent(root, QStringLiteral("Description"));
    prCurrent.numberOfCables = XmlComponent::NumChildrenHavingTag(root, QStringLiteral("Cable"));
    prCurrent.numberOfElectrodes = 0;
    // Without analyzeSpread the record keeps only names and the cable count, and prValidData stays
    // false.
    if (!analyzeSpread)
        return false;

    if (const XmlComponent::Node* rollAlong = xml.SearchForTag(nullptr, QStringLiteral("Rollalong"))) {
        prCurrent.rollAlongX = strToFloat(XmlComponent::GetChildContent(rollAlong, QStringLiteral("X")).trimmed());
        prCurrent.rollAlongY = strToFloat(XmlComponent::GetChildContent(rollAlong, QStringLiteral("Y")).trimmed());
    }
    // Each cable restarts the ranges and takes every electrode after its start, later cables'
    // too; so the ranges end up those of the electrodes after the last cable's start. One pass
    // converts every electrode value after the first cable (a bad value raises as it would in
    // any cable's scan) and keeps the ranges from the last cable on.
    const XmlComponent::Node* firstCable = nullptr;
    const XmlComponent::Node* lastCable = nullptr;
    for (const XmlComponent::Node* cable = xml.SearchForTag(nullptr, QStringLiteral("Cable")); cable != nullptr;
         cable = xml.SearchForTag(cable, QStringLiteral("Cable"))) {
        if (firstCable == nullptr)
            firstCable = cable;
        lastCable = cable;
        const int n = XmlComponent::NumChildrenHavingTag(cable, QStringLiteral("Electrode"));
        // Appended in place: a copy per cable would make many cables quadratic.
        if (!prCurrent.cableConfig.isEmpty())
            prCurrent.cableConfig += QLatin1Char('-');
        // Example: cables of 24, 24 and 12 electrodes give cableConfig "24-24-12" and
        // numberOfElectrodes 60.
        prCurrent.cableConfig += QString::number(n);
        prCurrent.numberOfElectrodes += n;
    }
    if (firstCable == nullptr)
        return false;
    prCurrent.minSwitchAddress = prCurrent.minId = StartMin;
    prCurrent.maxSwitchAddress = prCurrent.maxId = StartMax;
    for (const XmlComponent::Node* electrode = xml.SearchForTag(firstCable, QStringLiteral("Electrode"));
         electrode != nullptr; electrode = xml.SearchForTag(electrode, QStringLiteral("Electrode"))) {
        // Comparing each electrode's order with the last cable's sorts it into kept or dropped
        // without a second search.
        const bool counts = electrode->order > lastCable->order;
        for (const XmlComponent::Node* child : electrode->children) {
            if (child->tag == QLatin1String("Id")) {
                const int v = integerOf(child->ownText);
                if (counts) {
                    prCurrent.minId = std::min(prCurrent.minId, v);
                    prCurrent.maxId = std::max(prCurrent.maxId, v);
                }
            } else if (child->tag == QLatin1String("SwitchAddress")) {
                const int v = integerOf(child->ownText);
                if (counts) {
                    prCurrent.minSwitchAddress = std::min(prCurrent.minSwitchAddress, v);
                    prCurrent.maxSwitchAddress = std::max(prCurrent.maxSwitchAddress, v);
                }
            }
        }
    }
    return true;
}
