#pragma once

#include "base/Json.hpp"
#include "support/account/FakeBackend.hpp"

#include <string>

namespace quarn::test {

// POST /api/search of the fake backend. The body must be a search query exactly
// as the client writes it: the five required members, the raw texts of the
// enumerations, no nulls, no other members; anything else is a 400. The answer
// is a small page made from the query's text, type and page; its "tookMs" is
// the number of searches answered so far, so two answers for one query differ.
class FakeSearchRoutes {
public:
    static void install(FakeBackend& backend);

    // The page answered for a query, with the given serial as "tookMs".
    static Json page(const std::string& query, const std::string& type, int64_t page, int64_t serial);

    // An otherwise good page of the type whose second result lacks a required member.
    static Json pageWithOneBadResult(const std::string& query, const std::string& type);
};

}  // namespace quarn::test
