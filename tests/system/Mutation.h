#pragma once

#include "support/HttpServer.h"

#include <map>
#include <random>

// Damages bytes as accidents and attackers do. The same seed gives the same damage.
class Mutator
{
public:
    explicit Mutator(unsigned seed) : random_(seed) {}

    size_t Below(size_t limit) { return limit ? random_() % limit : 0; }
    std::string Damaged(std::string bytes);

private:
    void DamageBinary(std::string& bytes);
    void DamageText(std::string& text);

    std::mt19937 random_;
};

// Every request of the process goes to this proxy while it lives, so a damaged address leads nowhere else. It first
// records what the servers on loopback answer, then answers from memory, spoiling the answer that it is told to.
class ReplayProxy
{
public:
    ReplayProxy();
    ~ReplayProxy();

    // Returns how many requests there were.
    size_t StopRecording();
    // Counts from the next request.
    void Spoil(size_t request, unsigned seed);
    // The requests since the last call or the last Spoil.
    std::vector<ServedRequest> TakeRequests() { return server_.TakeRequests(); }

private:
    ServedAnswer Answer(const ServedRequest& request);

    std::mutex lock_;
    bool recording_ = true;
    size_t requests_ = 0;
    size_t spoilt_ = SIZE_MAX;
    unsigned seed_ = 0;
    // By the whole request, and for requests that damage has changed, by their path.
    std::map<std::string, ServedAnswer> answers_;
    HttpServer server_{[this](const ServedRequest& request) { return Answer(request); }};
};
