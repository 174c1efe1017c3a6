/*
 * Checks how a HostState record is written to, and read from, the binary block a host stores. The
 * helpers frame XML text as such a block, call the parser with the parameter tree's type, write
 * records back, and compare two records field by field or through a one-line summary. Handmade
 * blobs probe damaged headers, deep nesting, bad versions, repeated attributes and odd numbers,
 * and several tests write what they read and read it again to show that nothing shifts. The last
 * test takes a block saved by a real VorloAudioProcessor and expects the same bytes from writing
 * the record again.
 */
#include "processor/HostState.h"
#include "processor/VorloAudioProcessor.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

namespace
{
const juce::Identifier parameterType("VorloParams");

// The bytes a host hands back: the header, the text, and the terminating zero.
juce::MemoryBlock blob(const juce::String& text, std::optional<int> storedLength = {})
{
    // The header is two 32-bit little-endian integers, the magic number and the text's length in
    // UTF-8 bytes, without the terminating zero. Passing `storedLength` makes the header disagree
    // with the text, which is how the tests build damaged blobs.
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt(storedLength.value_or(static_cast<int>(text.getNumBytesAsUTF8())));
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte(0);
    return out.getMemoryBlock();
}

// Comes back empty when the block yields no XML. A block with XML but an unusable version still
// gives a record, with formatVersion 0, so callers that care must check both.
std::optional<HostState> parse(const juce::MemoryBlock& block)
{
    return HostState::parse(block.getData(), static_cast<int>(block.getSize()), parameterType);
}

juce::MemoryBlock written(const HostState& state)
{
    juce::MemoryBlock block;
    HostState::write(state, block);
    return block;
}

// Takes vars rather than ints so that a test can store a control as text, such as "06", which the
// compact mapping text cannot reproduce.
juce::ValueTree mapping(const juce::var& control, const juce::var& cc)
{
    juce::ValueTree m("Mapping");
    m.setProperty("control", control, nullptr);
    m.setProperty("cc", cc, nullptr);
    return m;
}

juce::ValueTree param(const char* id, const juce::var& value)
{
    juce::ValueTree p("PARAM");
    p.setProperty("id", id, nullptr);
    p.setProperty("value", value, nullptr);
    return p;
}

// One line for a record: the parameter tree's own properties and child types, the value of its
// first rate PARAM ("-" when it has none), then each field that is present.
juce::String summarise(const HostState& state)
{
    juce::String text;
    if (state.parameters.isValid())
    {
        juce::StringArray properties, children;
        for (int i = 0; i < state.parameters.getNumProperties(); ++i)
        {
            const auto name = state.parameters.getPropertyName(i);
            properties.add(name.toString() + "=" + state.parameters[name].toString());
        }
        for (const auto& child : state.parameters)
            children.add(child.getType().toString());
        const auto rate = state.parameters.getChildWithProperty("id", "rate");
        // getChildWithProperty returns the first match, so a rate PARAM brought by a case hides
        // the one that follows it. The "-" also appears when the PARAM is there but its value was
        // dropped, because hasProperty is then false.
        text << "params[" << properties.joinIntoString(",") << "][" << children.joinIntoString(",")
             << "] rate=" << (rate.hasProperty("value") ? rate["value"].toString() : "-");
    }
    else
    {
        text << "no params";
    }

    if (state.loadedFile.isNotEmpty())
        text << " file=" << state.loadedFile;
    if (!state.slicePositions.empty())
        text << " slices=" << HostState::formatSlicePositions(state.slicePositions);
    if (state.joltPreviousMode.has_value())
        text << " previous=" << *state.joltPreviousMode;
    // Tests for a valid tree, not for children: an empty mappings tree prints " cc=" with nothing
    // after it, while an absent one prints nothing. The expected strings rely on that difference.
    if (state.ccMappings.isValid())
        text << " cc=" << HostState::formatCCMappings(state.ccMappings);
    if (state.instancePresets.isValid())
        text << " presets";
    return text;
}

// Compares every field the two records hold. Trees are compared with isEquivalentTo because == on
// a ValueTree asks whether both refer to the same underlying object, which a tree read back from a
// blob never does. Two invalid trees count as equivalent, but an invalid tree and an empty valid
// one do not, so absent and empty stay distinct.
void expectSameRecord(const HostState& a, const HostState& b)
{
    EXPECT_EQ(a.formatVersion, b.formatVersion);
    EXPECT_TRUE(a.parameters.isEquivalentTo(b.parameters))
        << (a.parameters.isValid() ? a.parameters.toXmlString() : "none") << "\nvs\n"
        << (b.parameters.isValid() ? b.parameters.toXmlString() : "none");
    EXPECT_EQ(a.loadedFile, b.loadedFile);
    EXPECT_EQ(a.loadedFileHash, b.loadedFileHash);
    EXPECT_EQ(a.loadedFileSize, b.loadedFileSize);
    // Must be an ASSERT, since the loop below indexes both vectors by the size of the first. A
    // failure leaves this helper at once, skipping the later fields, but the calling test carries
    // on.
    ASSERT_EQ(a.slicePositions.size(), b.slicePositions.size());
    // Slices are stored with six decimals, so a value may move by up to half of the last one:
    // 0.1234567 is written as 0.123457, off by about 3e-7, which is within 5.0e-7.
    for (size_t i = 0; i < a.slicePositions.size(); ++i)
        EXPECT_NEAR(a.slicePositions[i], b.slicePositions[i], 5.0e-7) << "slice " << i;
    EXPECT_EQ(a.joltPreviousMode, b.joltPreviousMode);
    EXPECT_TRUE(a.ccMappings.isEquivalentTo(b.ccMappings));
    EXPECT_TRUE(a.instancePresets.isEquivalentTo(b.instancePresets));
}

// A record with every field set to something that could go wrong on the way: a path with
// characters XML must escape, a size that does not fit in 32 bits, and a property on the parameter
// tree that belongs to no field. Other tests start from it and change one aspect.
HostState fullRecord()
{
    HostState state;
    state.formatVersion = 1;
    state.parameters = juce::ValueTree(parameterType);
    state.parameters.setProperty("extra", "kept", nullptr);
    state.parameters.appendChild(param("rate", 1.5), nullptr);
    state.parameters.appendChild(param("breakAmount", 40.0), nullptr);
    state.loadedFile = "/samples/break & \"loop\" <1>.wav";
    state.loadedFileHash = "0123456789abcdef0123456789abcdef";
    state.loadedFileSize = 123456789012;
    state.slicePositions = {0.0f, 0.1f, 0.37f, 0.5f, 1.0f};
    state.joltPreviousMode = 6;
    state.ccMappings = juce::ValueTree("CCMappings");
    state.ccMappings.appendChild(mapping(3, 20), nullptr);
    state.ccMappings.appendChild(mapping(6, 64), nullptr);
    state.instancePresets = juce::ValueTree("INSTANCE_PRESETS");
    state.instancePresets.setProperty("activePresetIndex", 3, nullptr);
    state.instancePresets.appendChild(juce::ValueTree("PresetSlot"), nullptr);
    return state;
}
} // namespace

TEST(HostState, FullRecordIsWrittenAsEarlierBuildsWroteItAndReadBack)
{
    const auto state = fullRecord();
    const auto block = written(state);

    // parseBlob stops at the XML element, so the stored text of each attribute can be checked
    // here. The round trip at the end would not notice a change of format made in the writer and
    // the reader alike.
    const auto xml = HostState::parseBlob(block.getData(), static_cast<int>(block.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "VorloParams");
    EXPECT_EQ(xml->getStringAttribute("stateFormatVersion"), "1");
    EXPECT_EQ(xml->getStringAttribute("loadedFile"), state.loadedFile);
    EXPECT_EQ(xml->getStringAttribute("loadedFileHash"), state.loadedFileHash);
    EXPECT_EQ(xml->getStringAttribute("loadedFileSize"), "123456789012");
    EXPECT_EQ(xml->getStringAttribute("slicePositions"), "0.000000,0.100000,0.370000,0.500000,1.000000");
    EXPECT_EQ(xml->getStringAttribute("joltPreviousMode"), "6");
    EXPECT_EQ(xml->getStringAttribute("ccMappings"), "3:20;6:64");
    EXPECT_EQ(xml->getChildByName("CCMappings"), nullptr) << "the attribute says it all";
    EXPECT_NE(xml->getChildByName("INSTANCE_PRESETS"), nullptr);

    const auto back = parse(block);
    ASSERT_TRUE(back.has_value());
    expectSameRecord(*back, state);
}

TEST(HostState, RecordsBeyondWhatASaveMakesComeBackTheSame)
{
    struct Case
    {
        const char* name;
        std::function<void(HostState&)> change;
    };

    // Each entry alters a full record, and the result must survive a write and a read. An empty
    // mappings tree must not come back as an absent one, since the two mean different things. The
    // control "06" is text, and as a number in the mapping text it would come back as 6, so that
    // tree needs another way through than the ccMappings attribute alone.
    const Case cases[] = {
        {"no parameter tree", [](HostState& s) { s.parameters = {}; }},
        {"nothing but parameters",
         [](HostState& s)
         {
             s.loadedFile = {};
             s.loadedFileHash = {};
             s.loadedFileSize = -1;
             s.slicePositions.clear();
             s.joltPreviousMode.reset();
             s.ccMappings = {};
             s.instancePresets = {};
         }},
        {"a later version", [](HostState& s) { s.formatVersion = 7; }},
        {"an empty mappings tree, which clears the mappings",
         [](HostState& s) { s.ccMappings.removeAllChildren(nullptr); }},
        {"mappings the text cannot say",
         [](HostState& s) { s.ccMappings.appendChild(mapping("06", 1), nullptr); }},
        {"mappings and slots children left in the parameters",
         [](HostState& s)
         {
             // Reading takes the first CCMappings and INSTANCE_PRESETS children out of the
             // parameters, even when the ccMappings attribute wins. These leftovers therefore
             // survive only if the record's own children are written ahead of them.
             s.parameters.appendChild(juce::ValueTree("CCMappings"), nullptr);
             s.parameters.appendChild(juce::ValueTree("INSTANCE_PRESETS"), nullptr);
         }},
        {"slices the six decimals round",
         [](HostState& s) {
             // Covers a value that rounds in the sixth decimal, one that becomes 0.000000 (1.0e-7,
             // off by less than the allowed 5.0e-7), a large one and a negative one. None may be
             // clamped to the range from 0 to 1.
             s.slicePositions = {0.1234567f, 1.0e-7f, 123456.789f, -0.5f};
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The record is built anew for each case because a ValueTree is a reference to shared
        // data. Copying one common record would let a child appended by one case show up in the
        // next.
        auto state = fullRecord();
        c.change(state);
        const auto back = parse(written(state));
        ASSERT_TRUE(back.has_value());
        expectSameRecord(*back, state);
    }
}

TEST(HostState, BlobsWithoutXmlAreNothingAndBadVersionsAreRefused)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        bool parses;
        int version; // 0: refused, nothing else read
    };

    // The quoted "1" occurs only in the version, so the replace calls in the table change nothing
    // else. That is also why the rate here is 3.
    const juce::String valid =
        "<VorloParams stateFormatVersion=\"1\" loadedFile=\"/a.wav\"><PARAM id=\"rate\" value=\"3\"/>"
        "<INSTANCE_PRESETS/></VorloParams>";
    auto wrongMagic = blob(valid);
    // One flipped bit in the first byte is enough to break the magic number, leaving the length
    // and the text intact, so a refusal can only come from the magic check.
    static_cast<char*>(wrongMagic.getData())[0] ^= 1;
    auto noVersion = valid.replace("stateFormatVersion=\"1\" ", "");
    // A quote left open in a tag, then elements: JUCE makes children of them, and both the text's
    // count and the tree's depth must refuse them past the limit.
    const auto unevenNesting = [&valid](int levels)
    {
        // Cuts off the root's closing tag and appends the malformed tail. Of the depths used
        // below, 61 levels still parse and 64 are refused, so a changed limit or a different way
        // of counting shows up here.
        return blob(valid.upToLastOccurrenceOf("</", false, false) + "<n\"" +
                    juce::String::repeatedString("<s>", levels) + "&4;<C></");
    };

    // A stored length that is too short cuts the text: 20 bytes leave `<VorloParams stateFo`,
    // which is not XML. One that is too long is limited to the data present, so 1 << 30 still
    // parses. For versions, surrounding spaces and leading zeros are accepted, a number past int
    // becomes INT_MAX, and missing, zero, negative, fractional or non-numeric text gives version
    // 0.
    const Case cases[] = {
        {"empty", juce::MemoryBlock(), false, 0},
        {"header only", juce::MemoryBlock(8, true), false, 0},
        {"wrong magic", wrongMagic, false, 0},
        {"zero stored length", blob(valid, 0), false, 0},
        {"negative stored length", blob(valid, -5), false, 0},
        {"stored length cuts the text", blob(valid, 20), false, 0},
        {"stored length longer than the data", blob(valid, 1 << 30), true, 1},
        {"not xml", blob("hello"), false, 0},
        {"hostile nesting", blob(juce::String::repeatedString("<a>", 200000)), false, 0},
        {"malformed text nesting deeper than it counts", unevenNesting(64), false, 0},
        {"malformed text nesting as deep as allowed", unevenNesting(61), true, 1},
        {"no version", blob(noVersion), true, 0},
        {"version 0", blob(valid.replace("\"1\"", "\"0\"")), true, 0},
        {"version abc", blob(valid.replace("\"1\"", "\"abc\"")), true, 0},
        {"version -1", blob(valid.replace("\"1\"", "\"-1\"")), true, 0},
        {"version 1.5", blob(valid.replace("\"1\"", "\"1.5\"")), true, 0},
        {"version with spaces", blob(valid.replace("\"1\"", "\" 2 \"")), true, 2},
        {"version 007", blob(valid.replace("\"1\"", "\"007\"")), true, 7},
        {"version past int", blob(valid.replace("\"1\"", "\"99999999999\"")), true, INT_MAX},
        // A binary attribute stating a size past an int: the fuzzer's find, which asked for 2^64 - 1
        // bytes. It goes; the rest is read.
        {"binary attribute of an impossible size",
         blob(valid.replace("loadedFile=", "base64:other=\"" + juce::String::repeatedString("5", 41) +
                                               "/s.w\" loadedFile=")),
         true, 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto state = parse(c.block);
        // An ASSERT, so that the optional is not read after a mismatch. Blobs expected to fail
        // have nothing further to check and go on to the next case.
        ASSERT_EQ(state.has_value(), c.parses);
        if (!state)
            continue;
        EXPECT_EQ(state->formatVersion, c.version);
        // With a refused version the record exists but stays empty. `valid` holds parameters, a
        // path and presets, so these three checks would catch a reader that filled in fields
        // before looking at the version.
        EXPECT_EQ(state->parameters.isValid(), c.version > 0);
        EXPECT_EQ(state->loadedFile.isNotEmpty(), c.version > 0);
        EXPECT_EQ(state->instancePresets.isValid(), c.version > 0);
    }

    // A null pointer with a non-zero size has to be turned down before the header is read.
    EXPECT_FALSE(HostState::parse(nullptr, 100, parameterType).has_value());
}

TEST(HostState, RootCarriesTheFieldsAndTheParameterTreeKeepsTheRest)
{
    struct Case
    {
        const char* name;
        const char* root;
        // Has to contain the ">" that ends the root's opening tag, because the test adds none.
        // Text before it becomes attributes, text after it becomes children.
        const char* body; // the root's attributes after the version, and its first children
        const char* read; // the record, as summarise() puts it
    };

    // Fields are taken out of the root, and what remains goes to the parameter tree. Of repeated
    // attributes the first counts, and of repeated CCMappings or INSTANCE_PRESETS children the
    // first is taken and the others stay. A non-finite PARAM value is removed while its PARAM
    // remains, hence "PARAM,PARAM" with rate "-". Unusable slices become 0 instead of vanishing,
    // so later ones keep their position: eleven entries in, the empty one included, and eleven
    // out. 1e39 fits a double but not a float, so it reads as 0 too.
    const Case cases[] = {
        {"fields as root attributes", "VorloParams",
         " loadedFile=\"/a/b.wav\" slicePositions=\"0,0.5,1\" joltPreviousMode=\"7\" "
         "ccMappings=\"6:64;3:20\">",
         "params[][PARAM] rate=2 file=/a/b.wav slices=0.000000,0.500000,1.000000 previous=7 cc=6:64;3:20"},
        {"tag in another case", "vorloPARAMS", " joltPreviousMode=\"2\">",
         "params[][PARAM] rate=2 previous=2"},
        {"other root: no parameters, the rest still read", "Other",
         " loadedFile=\"/x.wav\" slicePositions=\"0,1\" joltPreviousMode=\"4\" ccMappings=\"1:2\" "
         "extra=\"1\">"
         "<INSTANCE_PRESETS/>",
         "no params file=/x.wav slices=0.000000,1.000000 previous=4 cc=1:2 presets"},
        {"slots child of the parameters", "VorloParams", "><INSTANCE_PRESETS/>",
         "params[][PARAM] rate=2 presets"},
        {"slots deeper down are not the instance's", "VorloParams", "><Custom><INSTANCE_PRESETS/></Custom>",
         "params[][Custom,PARAM] rate=2"},
        {"a second mappings or slots child stays in the parameters", "VorloParams",
         "><CCMappings><Mapping control=\"26\" cc=\"1\"/></CCMappings><INSTANCE_PRESETS/><CCMappings/>"
         "<INSTANCE_PRESETS/>",
         "params[][CCMappings,INSTANCE_PRESETS,PARAM] rate=2 cc=26:1 presets"},
        {"mappings attribute wins over the child", "VorloParams",
         " ccMappings=\"6:64\"><CCMappings><Mapping control=\"26\" cc=\"1\"/></CCMappings>",
         "params[][PARAM] rate=2 cc=6:64"},
        {"unparsable attribute falls back to the child", "VorloParams",
         " ccMappings=\"::;;6\"><CCMappings><Mapping control=\"26\" cc=\"2\"/></CCMappings>",
         "params[][PARAM] rate=2 cc=26:2"},
        {"an empty mappings child is a tree without mappings", "VorloParams", "><CCMappings/>",
         "params[][PARAM] rate=2 cc="},
        {"non-finite value nan", "VorloParams", "><PARAM id=\"rate\" value=\"nan\"/>",
         "params[][PARAM,PARAM] rate=-"},
        {"non-finite value -inf", "VorloParams", "><PARAM id=\"rate\" value=\"-inf\"/>",
         "params[][PARAM,PARAM] rate=-"},
        {"non-finite value past double", "VorloParams", "><PARAM id=\"rate\" value=\"1e400\"/>",
         "params[][PARAM,PARAM] rate=-"},
        {"exponent past int: infinite", "VorloParams", "><PARAM id=\"rate\" value=\"1e99999999999\"/>",
         "params[][PARAM,PARAM] rate=-"},
        {"exponent past int: zero, kept readable", "VorloParams",
         "><PARAM id=\"rate\" value=\"2e-0099999999999\"/>", "params[][PARAM,PARAM] rate=2e-00999999999"},
        {"large finite value", "VorloParams", "><PARAM id=\"rate\" value=\"1e30\"/>",
         "params[][PARAM,PARAM] rate=1e30"},
        {"text value reads as 0 and stays", "VorloParams", "><PARAM id=\"rate\" value=\"abc\"/>",
         "params[][PARAM,PARAM] rate=abc"},
        {"unknown attributes and children stay with the parameters", "VorloParams",
         " extra=\"x\" loadedFile=\"/a.wav\"><Custom a=\"1\"/>",
         "params[extra=x][Custom,PARAM] rate=2 file=/a.wav"},
        {"repeated attributes: the first counts", "VorloParams",
         " loadedFile=\"/first.wav\" loadedFile=\"/second.wav\" joltPreviousMode=\"3\" joltPreviousMode=\"9\""
         " extra=\"a\" extra=\"b\"><PARAM id=\"rate\" value=\"1.5\" value=\"nan\"/>",
         "params[extra=a][PARAM,PARAM] rate=1.5 file=/first.wav previous=3"},
        {"a binary value and text under its written name: the first stays", "VorloParams",
         " base64:x=\"0.\" base64:x=\"zz\">", "params[x=0.][PARAM] rate=2"},
        {"text and a binary value under its written name: the first stays", "VorloParams",
         " base64:x=\"zz\" base64:x=\"0.\">", "params[base64:x=zz][PARAM] rate=2"},
        {"previous mode as text", "VorloParams", " joltPreviousMode=\"abc\">",
         "params[][PARAM] rate=2 previous=0"},
        {"previous mode past int", "VorloParams", " joltPreviousMode=\"-99999999999\">",
         "params[][PARAM] rate=2 previous=-2147483648"},
        {"empty path is no sample", "VorloParams", " loadedFile=\"\">", "params[][PARAM] rate=2"},
        {"slices that are not finite floats read as 0", "VorloParams",
         " slicePositions=\"nan,inf,-inf,0.5,x,1e400,,0.2,1e39,1e99999999999,1E-99999999999\">",
         "params[][PARAM] rate=2 slices=0.000000,0.000000,0.000000,0.500000,0.000000,0.000000,0.000000,"
         "0.200000,0.000000,0.000000,0.000000"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A rate PARAM closes every root, after any the case brings itself.
        const auto text = juce::String("<") + c.root + " stateFormatVersion=\"1\"" + c.body +
                          "<PARAM id=\"rate\" value=\"2\"/></" + c.root + ">";
        const auto state = parse(blob(text));
        ASSERT_TRUE(state.has_value()) << text;
        EXPECT_EQ(state->formatVersion, 1);
        EXPECT_EQ(summarise(*state), c.read);

        // Whatever was read comes back from its own writing.
        const auto again = parse(written(*state));
        ASSERT_TRUE(again.has_value());
        expectSameRecord(*again, *state);
    }
}

// What a search for a moved break needs rides on the root beside the path; states without it, or
// with values no file can have, still load, with the hash and size unknown.
TEST(HostState, TheBreaksHashAndSizeAreKeptWhenTheyAreUsable)
{
    // An empty `hash` and a `size` of -1 stand for unknown. The two are judged separately: a hash
    // of the wrong length does not cost the state its size of 12.
    struct Case
    {
        const char* name;
        const char* attributes;
        const char* hash;
        juce::int64 size;
    };
    // Hex digits are folded to lower case, so the same hash compares equal however it was written.
    // The largest size kept is eighteen nines, which fits a 64-bit integer. Nineteen nines would
    // exceed its maximum of about 9.22e18, so that size becomes unknown.
    const Case cases[] = {
        {"both", " loadedFileHash=\"0123456789abcdef0123456789abcdef\" loadedFileSize=\"4000\"",
         "0123456789abcdef0123456789abcdef", 4000},
        {"a state from an earlier build", "", "", -1},
        {"upper-case hex is the same hash", " loadedFileHash=\"0123456789ABCDEF0123456789ABCDEF\"",
         "0123456789abcdef0123456789abcdef", -1},
        {"a hash of the wrong length", " loadedFileHash=\"0123\" loadedFileSize=\"12\"", "", 12},
        {"a hash that is no hex", " loadedFileHash=\"0123456789abcdef0123456789abcdeg\"", "", -1},
        {"a negative size", " loadedFileSize=\"-5\"", "", -1},
        {"a size that is no number", " loadedFileSize=\"12k\"", "", -1},
        {"a size past 18 digits", " loadedFileSize=\"9999999999999999999\"", "", -1},
        {"the largest size kept", " loadedFileSize=\"999999999999999999\"", "", 999999999999999999},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto text = juce::String("<VorloParams stateFormatVersion=\"1\" loadedFile=\"/a.wav\"") +
                          c.attributes + "><PARAM id=\"rate\" value=\"2\"/></VorloParams>";
        const auto state = parse(blob(text));
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(state->loadedFile, "/a.wav");
        EXPECT_EQ(state->loadedFileHash, c.hash);
        EXPECT_EQ(state->loadedFileSize, c.size);
        // The attributes are taken off the parameter tree even when their values were rejected.
        // Otherwise a bad value would stay behind as a property and be written out again with the
        // parameters.
        EXPECT_FALSE(state->parameters.hasProperty("loadedFileHash"));
        EXPECT_FALSE(state->parameters.hasProperty("loadedFileSize"));

        const auto again = parse(written(*state));
        ASSERT_TRUE(again.has_value());
        expectSameRecord(*again, *state);
        const auto block = written(*state);
        const auto xml = HostState::parseBlob(block.getData(), static_cast<int>(block.getSize()));
        ASSERT_NE(xml, nullptr);
        // An unknown hash or size leaves no attribute at all, rather than an empty string or -1,
        // so a state without them is written without them.
        EXPECT_EQ(xml->hasAttribute("loadedFileHash"), juce::String(c.hash).isNotEmpty());
        EXPECT_EQ(xml->hasAttribute("loadedFileSize"), c.size >= 0);
    }
}

TEST(HostState, MappingTextReadsPairsOfNumbers)
{
    struct Case
    {
        const char* text;
        const char* written; // parsed and formatted again
    };

    // Blank parts are skipped, so "6::64" is still a pair, but a group must then have exactly two
    // parts: "6:64:1" and a lone "6" are dropped. Text that is no number reads as 0, so "x:y"
    // becomes 0:0, and numbers past int stop at 2147483647. Nothing checks whether a control or
    // controller number is in range.
    const Case cases[] = {
        {"6:64;3:20", "6:64;3:20"},
        {" 6 : 64 ", "6:64"},
        {";6::64;;", "6:64"},
        {"6:64:1", ""},
        {"::;;6", ""},
        {"-1:5;x:y", "-1:5;0:0"},
        {"99999999999:1", "2147483647:1"},
        {"", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto tree = HostState::parseCCMappings(c.text);
        // Even text without a single pair gives a CCMappings tree, just one without children. A
        // caller that wants to know whether anything was read has to look at the children.
        EXPECT_EQ(tree.getType().toString(), "CCMappings");
        EXPECT_EQ(HostState::formatCCMappings(tree), c.written);
    }
}

// A processor's own save, read as a record: every field holds what the processor had, nothing of
// the fields stays in the parameter tree, and writing the record again gives the very same bytes.
TEST(HostState, ProcessorSaveReadsIntoTheRecord)
{
    TempStoreDirectories dirs;
    // Set before any processor is constructed, and after `dirs`, whose path it uses. Being
    // declared later, it is also destroyed first, while the directory object still exists.
    ScopedEnvironmentVariable home("HOME", dirs.root().path().getFullPathName());

    struct Case
    {
        const char* name;
        bool populate;
    };

    for (const auto& c : {Case{"fresh", false}, Case{"populated", true}})
    {
        SCOPED_TRACE(c.name);
        VorloAudioProcessor processor;
        if (c.populate)
        {
            processor.setLastLoadedFilePath(dirs.root().file("break.wav").getFullPathName());
            processor.getPlayer().setSlicePositions({0.0f, 0.25f, 0.6f, 1.0f});
            auto* rate = processor.params().parameter(Param::rate);
            // setValueNotifyingHost expects a normalised value from 0 to 1, so the plain rate of
            // 1.5 is converted first. The check further down expects 1.5 again, since the saved
            // tree holds the plain value.
            rate->setValueNotifyingHost(rate->convertTo0to1(1.5f));
            processor.setJoltMode(6, true);
            // Learning has to begin before a controller is assigned, because the assignment names
            // only controller 64 and takes its target from the control being learned.
            processor.getCCLearnManager().beginLearning(CCLearnManager::ControlID::reverse);
            processor.getCCLearnManager().assignLearnedController(64);
            processor.getInstancePresets().setActivePresetIndex(3);
        }

        juce::MemoryBlock saved;
        processor.getStateInformation(saved);
        // The type comes from the processor's live tree instead of the constant above, so parsing
        // follows whatever type the processor saves under.
        const auto type = processor.getValueTreeState().state.getType();
        const auto state = HostState::parse(saved.getData(), static_cast<int>(saved.getSize()), type);
        ASSERT_TRUE(state.has_value());

        EXPECT_EQ(state->formatVersion, HostState::currentFormatVersion);
        EXPECT_EQ(state->parameters.getType(), type);
        EXPECT_TRUE(summarise(*state).startsWith("params[][")) << "no field stays in the parameters";
        // With one child per parameter there is no room for a mappings or presets child left
        // behind, which the check on properties above would not see.
        EXPECT_EQ(state->parameters.getNumChildren(), numParams);
        EXPECT_DOUBLE_EQ(static_cast<double>(state->parameters.getChildWithProperty("id", "rate")["value"]),
                         c.populate ? 1.5 : 1.0);
        EXPECT_EQ(state->loadedFile, processor.getLastLoadedFilePath());
        // A fresh processor is expected to save no slices, whatever its player reports. The
        // populated values are compared exactly, which works because each reads back from six
        // decimals as the same float.
        EXPECT_EQ(state->slicePositions,
                  c.populate ? processor.getPlayer().getSlicePositions() : std::vector<float>());
        EXPECT_EQ(state->joltPreviousMode, processor.getJoltPreviousMode());
        // No mappings are saved as none.
        const auto mappings = processor.getCCLearnManager().getState();
        EXPECT_TRUE(
            state->ccMappings.isEquivalentTo(mappings.getNumChildren() > 0 ? mappings : juce::ValueTree()));
        EXPECT_TRUE(state->instancePresets.isEquivalentTo(processor.getInstancePresets().copyState()));
        EXPECT_EQ(state->ccMappings.isValid(), c.populate);
        // Presets are required only in the populated case. For a fresh processor the equivalence
        // check above is enough, whether or not copyState gives a valid tree.
        EXPECT_TRUE(state->instancePresets.isValid() || !c.populate);

        // Compares whole blocks, so header, attribute order, number formatting and terminating
        // zero must all match, which is stricter than comparing two records.
        EXPECT_TRUE(written(*state) == saved);
    }
}
