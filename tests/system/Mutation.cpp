#include "system/Mutation.h"

#include <regex>

namespace
{

constexpr std::string_view loopback = "127.0.0.1:";

constexpr std::string_view awkwardTexts[] = {"0",
                                             "-1",
                                             "1",
                                             "2",
                                             "0.5",
                                             "1e308",
                                             "-1e308",
                                             "1e-308",
                                             "2147483647",
                                             "-2147483648",
                                             "4294967296",
                                             "65536",
                                             "NaN",
                                             "null",
                                             "true",
                                             "[]",
                                             "{}",
                                             "[[]]",
                                             "[null]",
                                             "\"\"",
                                             "\"..\\\\..\\\\..\\\\escaped\"",
                                             "../../../escaped",
                                             "%s%n",
                                             "",
                                             "\xFF\xFE",
                                             "&e;",
                                             "<a>"};

constexpr long awkwardNumbers[] = {0,        1,        -1,         0x7F,       0x7FFF,    0x10000,
                                   LONG_MAX, LONG_MIN, 0x7FF00000, 0x7FF80000, 0x7FEFFFFF};

bool IsText(std::string_view bytes)
{
    return !bytes.empty() && bytes.find('\0') == bytes.npos;
}

// A replica has a new name each time that it is made, and the service's answers do not depend on it.
std::string WithoutReplicaName(const std::string& request)
{
    static const std::regex name("replicaName=M[0-9A-Fa-f]{32}");
    return std::regex_replace(request, name, "replicaName=M");
}

ServedAnswer Forward(const ServedRequest& request)
{
    const std::string host = request.Header("Host");
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(std::stoi(host.substr(loopback.size())))};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string message =
        request.method + ' ' +
        request.target.substr(request.target.starts_with('/') ? 0 : request.target.find(host) + host.size()) +
        " HTTP/1.0\r\n";
    for (const char* name : {"Host", "Content-Type", "Content-Length"})
        if (const std::string value = request.Header(name); !value.empty())
            message += name + (": " + value) + "\r\n";
    message += "\r\n" + request.body;

    std::string reply;
    const SOCKET server = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        send(server, message.data(), static_cast<int>(message.size()), 0);
    char buffer[16384];
    for (int count = 0; (count = recv(server, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, count);
    closesocket(server);

    const size_t headEnd = reply.find("\r\n\r\n");
    const ServedRequest head{.headers = reply.substr(0, headEnd)};
    return {reply.substr(headEnd + 4),
            "Content-Type: " + head.Header("Content-Type") + "\r\nCache-Control: max-age=86400\r\n",
            std::stoi(reply.substr(reply.find(' ')))};
}

} // namespace

std::string Mutator::Damaged(std::string bytes)
{
    for (size_t wounds = 1 + Below(3); wounds > 0 && !bytes.empty(); --wounds)
    {
        if (IsText(bytes) && Below(8) > 0)
            DamageText(bytes);
        else
            DamageBinary(bytes);
    }
    return bytes;
}

void Mutator::DamageBinary(std::string& bytes)
{
    // Headers matter most.
    const size_t at = Below(Below(4) == 0 ? std::min<size_t>(bytes.size(), 64) : bytes.size());
    const long number = awkwardNumbers[Below(std::size(awkwardNumbers))];
    switch (Below(8))
    {
    case 0: bytes.erase(at, 1 + Below(16)); break;
    case 1: bytes.insert(at, bytes.substr(Below(bytes.size()), 1 + Below(32))); break;
    case 2: bytes.resize(at); break;
    case 3:
    case 4: bytes[at] = static_cast<char>(bytes[at] ^ 1 << Below(8)); break;
    default: bytes.replace(at, sizeof number, reinterpret_cast<const char*>(&number), sizeof number);
    }
}

// Replaces one word, number or quoted text, which mostly leaves the whole well-formed.
void Mutator::DamageText(std::string& text)
{
    constexpr std::string_view delimiters = "{}[]<>,:= \r\n";
    const size_t start = text.find_first_not_of(delimiters, text.find_first_of(delimiters, Below(text.size())));
    if (start == text.npos)
        return;
    const size_t end = text[start] == '"' ? text.find('"', start + 1) + 1 : text.find_first_of(delimiters, start);
    std::string replacement(awkwardTexts[Below(std::size(awkwardTexts))]);
    if (text[start] == '"' && !replacement.starts_with('"') && Below(2) == 0)
        replacement = '"' + replacement + '"';
    text.replace(start, end - start, replacement);
}

ReplayProxy::ReplayProxy()
{
    SetEnvironmentVariableW(L"PLEXA_PROXY", server_.Url().substr(std::size("http:/")).c_str());
}

ReplayProxy::~ReplayProxy()
{
    SetEnvironmentVariableW(L"PLEXA_PROXY", nullptr);
}

size_t ReplayProxy::StopRecording()
{
    const std::lock_guard lock(lock_);
    recording_ = false;
    return requests_;
}

void ReplayProxy::Spoil(size_t request, unsigned seed)
{
    server_.TakeRequests();
    const std::lock_guard lock(lock_);
    requests_ = 0;
    spoilt_ = request;
    seed_ = seed;
}

ServedAnswer ReplayProxy::Answer(const ServedRequest& request)
{
    const std::lock_guard lock(lock_);
    const std::string whole = WithoutReplicaName(request.target + '\n' + request.body);
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (recording_ && request.Header("Host").starts_with(loopback))
        answers_[path] = answers_[whole] = Forward(request);

    const auto known = answers_.find(answers_.contains(whole) ? whole : path);
    ServedAnswer answer = known == answers_.end() ? ServedAnswer{.status = 404} : known->second;
    if (requests_++ != spoilt_)
        return answer;

    Mutator mutator(seed_);
    if (mutator.Below(6) > 0)
        return {mutator.Damaged(answer.body), answer.headers, answer.status};
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.body.size()) +
                             "\r\nConnection: close\r\nETag: \"1\"\r\nLocation: /a\r\n" + answer.headers + "\r\n";
    return {.body = mutator.Damaged(head) + answer.body, .delivery = ServedAnswer::Delivery::Raw};
}
