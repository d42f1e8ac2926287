// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/updates/update_feed.h"

#include <gtest/gtest.h>

#include <random>

namespace lumivastor::app {
namespace {

std::string feedOf(const std::string& version, const std::string& url) {
    return R"({"releases": [{"version": ")" + version + R"(", "url": ")" + url + R"("}]})";
}

TEST(UpdateFeed, NamesTheNewestReleaseWhereverItStands) {
    const auto newest = newestRelease(R"({"releases": [
        {"version": "1.9", "url": "https://example.org/1.9"},
        {"version": "1.10.1", "url": "https://example.org/1.10.1", "more": [1, 2]},
        {"version": "1.10", "url": "https://example.org/1.10"}], "title": "x"})");
    EXPECT_EQ(newest, (Release{"1.10.1", "https://example.org/1.10.1"}));
}

TEST(UpdateFeed, PassesOverWhatIsNoRelease) {
    EXPECT_EQ(newestRelease(R"({"releases": [7, null, "2.0", [], {}, {"version": 2, "url": "https://a.org"},
        {"version": "3.0"}, {"version": "1.0", "url": "https://a.org/"}]})"),
              (Release{"1.0", "https://a.org/"}));
}

TEST(UpdateFeed, OpensSafeAddressesOnly) {
    for (const char* url : {"http://a.org/", "file:///etc/passwd", "https://", "https:///x", "javascript:alert(1)",
                            "https://user:secret@a.org/", "//a.org", "", "https://a b.org/"}) {
        EXPECT_FALSE(newestRelease(feedOf("1.0", url))) << url;
    }
    EXPECT_TRUE(newestRelease(feedOf("1.0", "https://a.org/x?y=1#z")));
    EXPECT_FALSE(newestRelease(feedOf("1.0", "https://a.org/" + std::string(2000, 'x'))));
}

TEST(UpdateFeed, WhatIsNoFeedHasNoRelease) {
    for (const char* feed : {"", "{", "[]", "null", "{\"releases\": {}}", "<rss/>", "\xff\xfe", "{\"releases\": [",
                             "{\"releases\": [{\"version\": \"1\"}]}"}) {
        EXPECT_FALSE(newestRelease(feed)) << feed;
    }
    EXPECT_FALSE(newestRelease(std::string(100'000, '['))) << "deep nesting";
    EXPECT_FALSE(newestRelease(feedOf("1.0", "https://a.org/") + std::string(kFeedLimit, ' '))) << "too long";
}

TEST(UpdateFeed, SurvivesDamagedBytes) {
    const std::string feed = feedOf("1.2.3", "https://example.org/a");
    std::mt19937 random(1);
    for (int i = 0; i < 20'000; ++i) {
        std::string damaged = feed;
        for (int j = 0; j < 3; ++j) damaged[random() % damaged.size()] = static_cast<char>(random());
        const auto release = newestRelease(damaged.substr(0, random() % (damaged.size() + 1)));
        if (release) {
            EXPECT_TRUE(release->url.starts_with("https://")) << release->url;
        }
    }
}

TEST(IsNewer, ComparesNumbersAsNumbers) {
    EXPECT_TRUE(isNewer("1.10", "1.9"));
    EXPECT_TRUE(isNewer("2", "1.9.9"));
    EXPECT_TRUE(isNewer("1.0.1", "1.0"));
    EXPECT_FALSE(isNewer("1.0.0", "1"));
    EXPECT_FALSE(isNewer("1.9", "1.10"));
}

TEST(IsNewer, WhatIsNoVersionIsNotNewer) {
    for (const char* version : {"", "a", "1.", ".1", "1..2", "-1", "1.2.3.4.5", "99999999999", "1.2b", " 2"}) {
        EXPECT_FALSE(isNewer(version, "0.1")) << version;
        EXPECT_FALSE(isNewer("9", version)) << version;
    }
}

}  // namespace
}  // namespace lumivastor::app
