#pragma once

#include "platform/Url.h"

// An http or https URL in its parts.
struct Address
{
    bool secure = false;
    String userInfo;
    // In lower case; an IPv6 address keeps its brackets.
    String host;
    WORD port = 0;
    // The path and the query; starts with "/".
    String target;

    static std::optional<Address> Parse(TextView url);

    // Whether what was meant for this address may be sent to the other: the same origin, or its secure twin.
    bool Trusts(const Address& other) const noexcept;
    // Where a redirect from this address leads.
    std::optional<Address> Resolve(TextView location) const;
    // Without user information and query, which may hold secrets.
    String Shown() const;
};
