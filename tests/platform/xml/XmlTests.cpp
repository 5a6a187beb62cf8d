/*
 * Checks how XML becomes a tree of elements: which names and text survive, how bytes are decoded,
 * what is skipped, and how failure is reported.
 */
#include "platform/Xml.h"
#include "support/HttpServer.h"
#include "support/Testing.h"

namespace
{

using namespace std::literals;

TEST(Xml, GoesByLocalNames)
{
    XmlElement root;
    ASSERT_OK(ParseXmlText(LR"(<w:Top xmlns:w="urn:w" xmlns:x="urn:x" xmlns="urn:d"><List/><w:List>
        <Item x:href="a&amp;b"> one <!-- no --><![CDATA[<two>]]> </Item><Item/></w:List></w:Top>)",
                           root));
    EXPECT_EQ(root.name, L"Top");
    EXPECT_TRUE(root.attributes.empty());
    // The first List is empty, so the search has to go on to the second, whose prefix does not
    // matter.
    EXPECT_EQ(root.TextAt(L"List/Item"), L"one <two>");
    EXPECT_EQ(root.Find(L"List/Item")->Attribute(L"href"), L"a&b");
    EXPECT_EQ(root.All(L"List").at(1)->All(L"Item").size(), 2u);
    EXPECT_FALSE(root.Find(L"Item"));
}

TEST(Xml, ReadsAnyEncoding)
{
    // The last two cases have no declaration, so the byte order mark alone decides; they need the
    // sv suffix because a plain literal would end at its first zero byte.
    const std::pair<std::string_view, String> cases[] = {
        {"\xEF\xBB\xBF<a>\xC3\xA9</a>", L"\u00E9"},
        {"\n<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>", L"\u00E9"},
        {"<?xml version=\"1.0\" encoding=\"iso-8859-2\"?><a>\xB3</a>", L"\u0142"},
        {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>\xC6</a>", L"\u0416"},
        {"\xFF\xFE<\0a\0>\0\x16\x04<\0/\0a\0>\0"sv, L"\u0416"},
        {"\xFE\xFF\0<\0a\0>\x04\x16\0<\0/\0a\0>"sv, L"\u0416"},
    };
    for (const auto& [bytes, text] : cases)
    {
        XmlElement root;
        EXPECT_OK(ParseXml(AsBytes(bytes), root));
        EXPECT_EQ(root.text, text);
    }
}

TEST(Xml, PassesOverADocumentTypeAndLoadsNothing)
{
    HttpServer server([](const ServedRequest&) { return ServedAnswer{"secret"}; });
    const String prolog =
        Format(LR"(<!-- c --><!DOCTYPE a SYSTEM "%s" [<!-- it's > --><!ELEMENT b EMPTY><!ENTITY e SYSTEM "%s>">]>)",
               server.Url(), server.Url(L"/"));
    XmlElement root;
    EXPECT_OK(ParseXmlText(Concat(prolog, L"<a>text</a>"), root));
    EXPECT_HR(E_FAIL, ParseXmlText(Concat(prolog, L"<a>&e;</a>"), root));
    // The failed parse left the earlier content of the element in place.
    EXPECT_EQ(root.text, L"text");
    EXPECT_TRUE(server.TakeRequests().empty());
}

TEST(Xml, ExplainsWhatItCannotRead)
{
    std::string deep;
    for (int depth = 0; depth < 5000; ++depth)
        deep = "<a>" + deep + "</a>";
    for (const std::string& document :
         {""s, "{}"s, "<a><b>"s, "<!DOCTYPE a ["s, "<?xml encoding='klingon'?><a/>"s, deep})
    {
        XmlElement root;
        // Clears the thread's error object, or the text left by the previous document could
        // satisfy the check below.
        SetErrorInfo(0, nullptr);
        EXPECT_HR(E_FAIL, ParseXml(AsBytes(document), root));
        EXPECT_TRUE(Contains(CurrentErrorText(), L"XML"));
    }
}

} // namespace
