/*
 * Runs the service sender against small local HTTP servers that answer well, badly, slowly or
 * without end. A test gives the server a handler, makes a sender with NewSender, sends through
 * Send or Download, and then checks the HRESULT, the text of the current error, the time or memory
 * spent, and the requests that the server recorded. TakeRequests also tells the connection of each
 * request, which shows whether connections are reused. Options such as the time-out are set
 * through further interfaces of the same sender object, before it sends.
 */
#include "support/Costs.h"
#include "support/HttpServer.h"
#include "support/Testing.h"

#include "platform/ServerNames.h"
#include "platform/Settings.h"

namespace
{

using Delivery = ServedAnswer::Delivery;

// USER and PASSWORD are set even when empty. The connection is made through one interface and
// handed back through another of the same object.
ComPtr<IServiceRequest> NewSender(TextView user = {}, TextView password = {})
{
    const auto properties = Create<IPropertySet>(CLSID_PropertySet);
    SetProperty(properties, L"USER", user);
    SetProperty(properties, L"PASSWORD", password);
    const auto sender = Create<IServiceConnection>(CLSID_ServiceConnection);
    sender->put_ConnectionProperties(properties);
    return Require<IServiceRequest>(sender);
}

// Drops the parsed answer, as callers only look at the result and at CurrentErrorText.
HRESULT Send(IServiceRequest* sender, TextView url, TextView parameters = L"{}")
{
    ComPtr<IJSONObject> answer;
    return sender->SendJSON(BString(url), Json::ParseObject(parameters), &answer);
}

TEST(Sender, EncodesParametersInOrderAndPostsEditsAndLongRequests)
{
    HttpServer server([](const ServedRequest&) { return ServedAnswer{"{}"}; });
    const auto sender = NewSender();
    // Covers each kind of value: a string goes without its quotes, an object as its JSON text, and
    // true as a word. The address already ends in '?', which must not be doubled.
    EXPECT_OK(
        Send(sender, server.Url(L"/é x/query?"), LR"({"f":"json","where":"a='é&'","sr":{"wkid":4326},"z":true})"));
    // Short enough for a GET, but an edit must be posted whatever its length.
    EXPECT_OK(Send(sender, server.Url(L"/0/applyEdits"), LR"({"f":"pjson"})"));
    // 3000 digits make the request too long for an address, so it becomes a POST and the target
    // keeps no query.
    EXPECT_OK(Send(sender, server.Url(L"/query"), Format(LR"({"ids":"%s"})", std::wstring(3000, L'1'))));

    const auto requests = server.TakeRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target,
              "/%C3%A9%20x/query?f=json&where=a%3D%27%C3%A9%26%27&sr=%7B%22wkid%22%3A4326%7D&z=true");
    EXPECT_TRUE(requests[0].Header("User-Agent").starts_with("tolmPlexa/"));
    EXPECT_EQ(requests[1].method + requests[1].body, "POSTf=pjson");
    EXPECT_EQ(requests[2].method + requests[2].target, "POST/query");
    EXPECT_EQ(requests[2].connection, 0);
}

TEST(Sender, EachKindOfFailureHasItsCodeAndReason)
{
    // In the positional answers the order is body, headers, status. The blanks after "{}" in the
    // cut answer matter: a cut among them leaves valid JSON, so only the missing length tells that
    // something is lost. "Location: again" leads to the same answer each time, so the sender has
    // to give up on its own.
    const struct
    {
        ServedAnswer answer;
        HRESULT result;
        TextView reason;
    } cases[] = {
        {{.status = 404}, E_SERVICE_NOT_FOUND, L"status 404"},
        {{.status = 401}, E_SERVICE_ACCESS_DENIED, L"status 401"},
        {{R"({"error":{"code":400,"message":"No such layer"}})"}, E_SERVICE_FAILED, L"No such layer"},
        {{"<html>"}, E_SERVICE_BAD_ANSWER, L"JSON"},
        {{.body = "{}          ", .delivery = Delivery::Cut}, E_SERVICE_UNREACHABLE, L"connection"},
        {{.delivery = Delivery::Stalled}, E_SERVICE_TIMEOUT, L"in time"},
        {{"", "Location: file:///c:/secret\r\n", 302}, E_SERVICE_FAILED, L"redirect"},
        {{"", "Location: again\r\n", 302}, E_SERVICE_FAILED, L"redirect"},
        {{.delivery = Delivery::Raw}, E_SERVICE_UNREACHABLE, L"the server closed the connection"},
    };
    for (const auto& [answer, result, reason] : cases)
    {
        const HttpServer server([&](const ServedRequest&) { return answer; });
        const auto sender = NewSender();
        // Only the stalled answer has to wait for its time-out, so it gets a short one. The others
        // get plenty, lest a slow machine turn their failure into a time-out.
        Require<IServiceRequestTimeout>(sender)->put_Timeout(result == E_SERVICE_TIMEOUT ? 1 : 30);
        EXPECT_HR(result, Send(sender, server.Url(L"/a?key=hush")));
        EXPECT_PRED2(Contains, CurrentErrorText(), reason);
        // Error texts may be shown or logged, so the value of a key in the address must not appear
        // in them.
        EXPECT_FALSE(Contains(CurrentErrorText(), L"hush"));
    }
    EXPECT_HR(E_INVALIDARG, Send(NewSender(), L"ftp://127.0.0.1/"));
    // Nothing of the request left the host.
    EXPECT_HR(E_SERVICE_NOT_SENT, Send(NewSender(), L"http://127.0.0.1:1/"));
    // The sample services over https, whose certificate nobody has signed.
    const String secure = EnvironmentVariable(L"PLEXA_SECURE_SERVICES");
    // Without the variable the test fails here instead of passing with the certificate unchecked.
    ASSERT_FALSE(secure.empty());
    // A certificate is refused before anything of the request is written.
    EXPECT_HR(E_SERVICE_NOT_SENT, Send(NewSender(), Concat(secure, L"/a/rest/services/World/MapServer")));
    EXPECT_PRED2(Contains, CurrentErrorText(), L"the server's certificate is not trusted");
}

// Like Send, but takes the body as it comes, with no JSON needed.
HRESULT Download(IServiceRequest* sender, TextView url)
{
    ComPtr<IUnknown> body;
    return sender->Download(BString(url), &body);
}

// The faults that these bounds guard cost many time-outs, so a loaded machine may take a few seconds more.
constexpr double loadedMachineSeconds = 4;

TEST(Sender, ASilentOrTricklingServerCostsAboutOneTimeout)
{
    // The user's setting is the sender's own time-out.
    RegistryKey::Create(HKEY_CURRENT_USER, L"Software\\TOLM\\InternetTiledLayer").WriteNumber(L"HttpTimeout", 1);
    // A silent server and one that keeps sending a little are told apart by their reasons. For the
    // second kind a limit on each single read would not do, as every read brings something.
    const struct
    {
        Delivery delivery;
        TextView reason;
        bool overIPv6;
    } cases[] = {{Delivery::Stalled, L"in time", false},
                 {Delivery::Drip, L"too slowly", false},
                 {Delivery::DripHead, L"too slowly", false},
                 {Delivery::EndlessHead, L"too slowly", false},
                 {Delivery::EndlessHead, L"too slowly", true}};
    for (const auto& [delivery, reason, overIPv6] : cases)
    {
        SCOPED_TRACE(ToUtf8(Format(L"%d over IPv%d", static_cast<int>(delivery), overIPv6 ? 6 : 4)));
        const HttpServer server(
            [&](const ServedRequest&) {
                return ServedAnswer{std::string(400, ' '), "", 200, delivery};
            },
            overIPv6);
        // No put_Timeout here: the one second has to come from the registry value written above.
        const auto sender = NewSender();
        // A JSON request, a download and a posted edit take turns on one sender, so each also
        // starts from what the time-out before it left behind.
        for (const auto& send : std::initializer_list<std::function<HRESULT()>>{
                 [&] { return Send(sender, server.Url(L"/MapServer")); },
                 [&] { return Download(sender, server.Url(L"/tile/1/0/0")); },
                 [&] { return Send(sender, server.Url(L"/0/applyEdits"), LR"({"adds":[]})"); }})
        {
            HRESULT result = S_OK;
            const double seconds = SecondsOf([&] { result = send(); });
            EXPECT_HR(E_SERVICE_TIMEOUT, result);
            EXPECT_PRED2(Contains, CurrentErrorText(), reason);
            // Guards against a failure that comes early for some other reason; the tenth of a
            // second is slack for the clocks.
            EXPECT_GT(seconds, 0.9);
            EXPECT_LT(seconds, loadedMachineSeconds);
        }
    }
}

// Taking apart a head of millions of bytes would keep the processor busy for the better part of a minute.
TEST(Sender, RefusesAHugeHeadBeforeItCostsMuch)
{
    const HttpServer server([](const ServedRequest&) { return ServedAnswer{.delivery = Delivery::HugeHead}; });
    const auto sender = NewSender();
    Require<IServiceRequestTimeout>(sender)->put_Timeout(1);
    // Counts the processor time of the calling thread only, so what the server's threads spend on
    // producing the head stays out of it.
    const auto processorSeconds = [] {
        FILETIME created, ended, kernel, user;
        GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
        const auto seconds = [](FILETIME time) {
            // A FILETIME counts steps of 100 ns, hence 1e7 for a second. The high half is widened
            // first, as a 32-bit value cannot be shifted by 32.
            return static_cast<double>(ULONGLONG{time.dwHighDateTime} << 32 | time.dwLowDateTime) / 1e7;
        };
        return seconds(kernel) + seconds(user);
    };
    const double before = processorSeconds();
    HRESULT result = S_OK;
    EXPECT_LT(SecondsOf([&] { result = Send(sender, server.Url(L"/MapServer")); }), loadedMachineSeconds);
    // The size has to be what ends the request, although a time-out of one second is set as well.
    EXPECT_HR(E_SERVICE_BAD_ANSWER, result);
    EXPECT_PRED2(Contains, CurrentErrorText(), L"64 KB");
    EXPECT_LT(processorSeconds() - before, 1.5);
}

// A server that takes its time over each of many redirects must not cost a time-out for each.
TEST(Sender, ARequestAndTheRedirectsThatItFollowsShareOneWait)
{
    // The number at the end of the target is the hop: /hop/3 leads to /hop/4, and /hop/8 answers
    // with 200. Each pause of 900 ms alone stays within the time-out of a second, so a wait
    // renewed at each hop would let all nine requests through in about eight seconds.
    HttpServer server([](const ServedRequest& request) {
        const int hop = std::stoi(request.target.substr(request.target.rfind('/') + 1));
        return ServedAnswer{.headers = "Location: /hop/" + std::to_string(hop + 1) + "\r\n",
                            .status = hop < 8 ? 302 : 200,
                            .pauseMilliseconds = 900};
    });
    const auto sender = NewSender();
    Require<IServiceRequestTimeout>(sender)->put_Timeout(1);
    HRESULT result = S_OK;
    const double seconds = SecondsOf([&] { result = Download(sender, server.Url(L"/hop/0")); });
    EXPECT_HR(E_SERVICE_TIMEOUT, result);
    EXPECT_PRED2(Contains, CurrentErrorText(), L"too slowly");
    EXPECT_LT(seconds, 2.5);
    // The first answer comes after 0.9 s and the shared second ends during the next hop, so only a
    // few requests can have been sent.
    EXPECT_LE(server.TakeRequests().size(), 3u);
}

// Neither an answer that keeps its word nor one that keeps its pace waits on anything more.
TEST(Sender, AnAnswerEndsWithItsLengthAndMayTakeAsLongAsItKeepsItsPace)
{
    const std::string small = R"({"tile":"small"})";
    HttpServer tidy([&](const ServedRequest&) { return ServedAnswer{small, "", 200, Delivery::ExtraLineEnd}; });
    const auto sender = NewSender();
    // Repeated on one sender, since what follows the first answer could also hold up the requests
    // after it.
    for (int request = 0; request < 3; ++request)
    {
        HRESULT result = E_FAIL;
        EXPECT_LT(SecondsOf([&] { result = Send(sender, tidy.Url(L"/MapServer")); }), 0.5);
        EXPECT_OK(result);
    }

    // Ten kilobytes a second, for fifteen time-outs.
    std::string pattern(150 << 10, ' ');
    // The pattern repeats after 251 bytes, which fits no power of two, so a buffer that is lost,
    // doubled or swapped changes the text.
    for (size_t at = 0; at < pattern.size(); ++at)
        pattern[at] = static_cast<char>(at * 7 % 251);
    HttpServer steady([&](const ServedRequest&) { return ServedAnswer{pattern, "", 200, Delivery::Steady}; });
    const auto slowSender = NewSender();
    // The whole transfer takes some fifteen times this long, so the time-out must not be a limit
    // for the body as a whole.
    Require<IServiceRequestTimeout>(slowSender)->put_Timeout(1);
    ComPtr<IUnknown> body;
    ASSERT_OK(Require<IServiceRequest>(slowSender)->Download(BString(steady.Url(L"/0/attachments/1")), &body));
    EXPECT_EQ(AsChars(BytesOf(body)), pattern);
}

TEST(Sender, NeverReusesAConnectionWhoseAnswerRanPastItsLength)
{
    const std::string image = "\x89PNG\r\n\x1a\n" + std::string(20000, 'x');
    // Atomic because the handler may run on another thread than the test. Only the very first
    // answer runs past its length.
    std::atomic<int> answers = 0;
    HttpServer server([&](const ServedRequest&) {
        return ServedAnswer{image, "Content-Type: image/png\r\n", 200,
                            answers++ ? Delivery::Whole : Delivery::Overlong};
    });
    const auto sender = NewSender();
    for (int request = 0; request < 3; ++request)
    {
        HRESULT result = E_FAIL;
        EXPECT_LT(SecondsOf([&] { result = Download(sender, server.Url(L"/tile/0/0/0")); }), 1);
        EXPECT_OK(result);
    }
    // The second request met the surplus of the first answer and went again over a new connection; so did the third.
    std::vector<int> connections;
    for (const auto& request : server.TakeRequests())
        connections.push_back(request.connection);
    // Three downloads make four requests, because the second one appears twice: on connection 0
    // and, sent again, on connection 1.
    EXPECT_EQ(connections, (std::vector{0, 0, 1, 2}));
}

TEST(Sender, BoundsEachKindOfAnswerWhetherItsLengthIsAnnouncedOrNot)
{
    // With ByAddress the bound follows from the address: a tile 16 MB, an exported image 64,
    // capabilities 32 and a query 256. The first address does not look like a service's tile, so
    // there the caller names the kind.
    const struct
    {
        AnswerKind kind;
        TextView path;
        size_t megabytes;
    } cases[] = {
        {AnswerKind::Tile, L"/tiles/3/4/5.png", 16},
        {AnswerKind::ByAddress, L"/MapServer/tile/3/4/5", 16},
        {AnswerKind::ByAddress, L"/MapServer/export?f=image", 64},
        {AnswerKind::ByAddress, L"/wms?REQUEST=GetCapabilities", 32},
        {AnswerKind::ByAddress, L"/FeatureServer/0/query?f=json", 256},
    };
    const std::string piece(1 << 16, 'x');
    // The end of a body can be marked by chunks, by closing the connection or by an announced
    // length. The length here is 2^31, one more than a signed 32-bit number holds.
    const std::pair<Delivery, std::string> deliveries[] = {
        {Delivery::EndlessChunks, ""},
        {Delivery::EndlessUntilClosed, ""},
        {Delivery::EndlessUntilClosed, "Content-Length: 2147483648\r\n"},
    };
    for (const auto& [kind, path, megabytes] : cases)
        for (const auto& [delivery, headers] : deliveries)
        {
            // The length of the headers is part of the trace because two of the deliveries differ
            // in nothing else.
            SCOPED_TRACE(
                ToUtf8(Format(L"%s %d %d", path, static_cast<int>(delivery), static_cast<int>(headers.size()))));
            const HttpServer server([&](const ServedRequest&) {
                return ServedAnswer{.body = piece, .headers = headers, .delivery = delivery};
            });
            const auto sender = NewSender();
            Require<IServiceRequestOptions2>(sender)->put_AnswerKind(kind);
            HRESULT result = S_OK;
            const size_t peak = PeakMemoryDuring([&] { result = Download(sender, server.Url(path)); });
            EXPECT_HR(E_SERVICE_BAD_ANSWER, result);
            EXPECT_PRED2(Contains, CurrentErrorText(), Format(L"%d MB", static_cast<int>(megabytes)));
            // Allows a quarter and 4 MB on top of the bound, so 24 MB for a tile and 324 MB for a
            // query. A second copy of a body near its bound would exceed this.
            EXPECT_LT(peak >> 20, megabytes + megabytes / 4 + 4);
        }

    // What comes within its bound comes whole, whatever its framing.
    std::string pattern(1 << 16, ' ');
    for (size_t at = 0; at < pattern.size(); ++at)
        pattern[at] = static_cast<char>(at * 7 % 251);
    // 90 pieces of 64 KB are 5,898,240 bytes, well below the 16 MB for a tile.
    const size_t size = 90 * pattern.size();
    for (const auto& [delivery, announced] : deliveries)
    {
        // The announced length has to be the true one now, as the 2 GB of the table would be
        // refused.
        const std::string headers = announced.empty() ? "" : "Content-Length: " + std::to_string(size) + "\r\n";
        const HttpServer server([&](const ServedRequest&) {
            return ServedAnswer{.body = pattern, .headers = headers, .delivery = delivery, .endlessBytes = size};
        });
        ComPtr<IUnknown> body;
        ASSERT_OK(NewSender()->Download(BString(server.Url(L"/tile/1/2/3")), &body));
        const ByteView bytes = BytesOf(body);
        ASSERT_EQ(bytes.size(), size);
        // With the total size right, the last piece only matches if nothing before it was dropped
        // or moved.
        EXPECT_EQ(AsChars(bytes.last(pattern.size())), pattern);
    }
}

TEST(Sender, CredentialsAndTokensStayWithTheirServer)
{
    // Asks for a password, which must not tempt the sender into giving it the one meant for the
    // other server.
    HttpServer stranger([](const ServedRequest&) { return ServedAnswer{"", "WWW-Authenticate: Basic\r\n", 401}; });
    // Number of the latest token; the home server accepts only that one, so raising it makes older
    // tokens expire.
    int tokens = 0;
    HttpServer home([&](const ServedRequest& request) -> ServedAnswer {
        // Asked of each request, the one for a token included, so both ways of signing in have to
        // work together.
        if (request.Header("Authorization") != "Basic bWU6cHc=")
            return {"", "WWW-Authenticate: Basic realm=\"maps\"\r\n", 401};
        if (request.target == "/tokens/generateToken")
            return {request.body == "username=me&password=pw&f=json"
                        ? R"({"token":"T)" + std::to_string(++tokens) + "\"}"
                        : "{}"};
        // Status 307 keeps method and body, so a followed edit would carry its contents to the
        // stranger.
        if (request.target.starts_with("/away"))
            return {"", "Location: " + ToUtf8(stranger.Url(L"/x")) + "\r\n", 307};
        return {request.target.ends_with("token=T" + std::to_string(tokens)) ? "{}" : R"({"error":{"code":498}})"};
    });

    const auto sender = NewSender(L"me", L"pw");
    // No token is known at first, so the answer is error 498; the sender then fetches T1 and
    // repeats the request with it.
    EXPECT_OK(Send(sender, home.Url(L"/rest/services/a")));
    // The server now wants T2 while the sender still holds T1. The next request therefore fails
    // with 498, fetches T3 and succeeds with that.
    ++tokens;
    EXPECT_OK(Send(sender, home.Url(L"/rest/services/a"))) << "an expired token is replaced";
    EXPECT_HR(E_SERVICE_ACCESS_DENIED, Send(sender, home.Url(L"/away")));
    // A redirected edit is not followed at all, unlike the plain request before it, which reached
    // the stranger and got its 401.
    EXPECT_HR(E_SERVICE_FAILED, Send(sender, home.Url(L"/away/applyEdits")));
    EXPECT_HR(E_SERVICE_ACCESS_DENIED, Send(sender, stranger.Url(L"/x")));

    const auto requests = stranger.TakeRequests();
    // One from the followed redirect and one sent directly; the edit must not be among them, nor a
    // second try with a password.
    EXPECT_EQ(requests.size(), 2u);
    for (const auto& request : requests)
        EXPECT_EQ(request.target + request.Header("Authorization") + request.body, "/x");
}

TEST(Sender, NamesCannotBreakOutOfTheirMultipartHeader)
{
    HttpServer server([](const ServedRequest&) { return ServedAnswer{"{}"}; });
    const auto part = Create<IPropertySet>(CLSID_PropertySet);
    SetProperty(part, L"partName", L"attachment");
    // The quote would end the file name early, and the line break would start a header of its own.
    SetProperty(part, L"bytesFileName", L"a\"\r\nX: 1");
    SetProperty(part, L"bytesToPost", CreateMemoryStream({'h', 'i'}).Get());
    const auto request = Create<IMultipartRequest>(CLSID_MultipartRequest);
    request->AddPart(part);

    ComPtr<IJSONObject> answer;
    ASSERT_OK(NewSender()->SendMultipart(BString(server.Url(L"/")), request, &answer));
    // The quote becomes %22, and CR and LF become one space each, which is why two spaces stand
    // before the X.
    EXPECT_PRED2(Contains, FromUtf8(server.TakeRequests().at(0).body),
                 L"filename=\"a%22  X: 1\"\r\nContent-Type: application/octet-stream\r\n\r\nhi\r\n--");
}

TEST(ServiceURLInfo, SplitsServerNameTypeAndResource)
{
    // Expected are server, name, type, resource and query, joined by bars. The slash at the end of
    // the first address gives no resource. In the second, REST counts in capitals too, the folder
    // WebServer stays in the name although it ends like a type, and %20 is decoded. An address
    // without rest/services leaves all five empty.
    const std::pair<TextView, TextView> cases[] = {
        {L"http://h/a/rest/services/Roads/MapServer/", L"http://h/a/rest/services|Roads|MapServer||"},
        {L"http://h/REST/services/WebServer/My%20Map/FeatureServer/3?x=1",
         L"http://h/REST/services|WebServer/My Map|FeatureServer|3|x=1"},
        {L"http://h/tiles", L"||||"},
    };
    for (const auto& [url, expected] : cases)
    {
        ServiceURLInfo info;
        info.ParseURLInfo(url);
        EXPECT_EQ(
            Join(std::vector{info.serverURL, info.serviceName, info.serviceType, info.resource, info.query}, L"|"),
            expected);
    }
    // The password itself holds an '@', so the last one before the path ends the user's part; the
    // one in the path stays.
    EXPECT_EQ(WithoutUserInfo(L"http://me:p@ss@h/a@b"), L"http://h/a@b");
    // Here h is only a user name and the host is evil, so a comparison of how the texts begin
    // would be misled.
    EXPECT_FALSE(IsSameOrigin(L"http://h/", L"http://h@evil/"));
    // Scheme and host ignore case, 80 is the default port of http, and a host may also end at '?'.
    EXPECT_TRUE(IsSameOrigin(L"HTTP://H:80/a", L"http://h?b"));
}

} // namespace
