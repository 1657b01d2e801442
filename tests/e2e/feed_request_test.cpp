// A feed request through the whole chain: menu command in the real host, the module's feed
// client, the host's libcurl client, the stand-in, which logs the request line byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "e2e_support/process.h"
#include "support/standin.h"

namespace mxd::e2e {
namespace {

constexpr const char* api_key = "0123456789abcdef0123456789abcdef";

TEST(FeedRequest, MenuCommandSendsTheExactUrl) {
    test::standin_files files;
    files.add_fixture("tag.getTopTracks", "drum and bass",
                      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\"><toptracks>"
                      "<track><name>Inner City Life</name><artist><name>Goldie</name></artist></track>"
                      "</toptracks></lfm>");
    test::standin_process standin({"--fixtures", files.fixtures_dir()});
    temp_dir dir;
    run_options o;
    o.env["MIXDRIFT_ENDPOINT_BASE"] = standin.base_url();
    o.env["MIXDRIFT_API_KEY"] = api_key;
    struct row {
        const char* command;
        std::string request_line;
        int exit_code;  // 1: the service knows no such user, so the job failed
    };
    const row rows[] = {
        {"Last.fm Top Tracks/Custom Tags/drum and bass",
         std::string("GET /2.0/?method=tag.getTopTracks&tag=drum%20and%20bass&api_key=") + api_key,
         0},
        {"Last.fm Top Tracks/your_user_name/Over Last Week",
         std::string("GET /2.0/?method=user.getTopTracks&user=your_user_name&period=7day&api_key=") +
             api_key,
         1},
    };
    for (const row& r : rows) {
        ASSERT_TRUE(standin.clear_log());
        auto result = run_program({host_binary(), "--profile", dir.path() + "/p", "run", r.command}, o);
        EXPECT_EQ(result.exit_code, r.exit_code) << r.command << "\n" << result.err;
        EXPECT_EQ(standin.log(), std::vector<std::string>{r.request_line}) << r.command;
        EXPECT_EQ((result.out + result.err).find(api_key), std::string::npos) << r.command;
    }
}

// A service whose totalPages is wrong: the loved tracks are paged until the first page without a
// track, not page after page up to the number it claims.
TEST(FeedRequest, LovedTracksPagingEndsAtAPageWithoutTracks) {
    test::standin_process standin({"--generate-loved", "your_user_name=3"});
    ASSERT_TRUE(standin.fault("kind=many-pages&method=user.getLovedTracks&count=0"));
    temp_dir dir;
    run_options o;
    o.env["MIXDRIFT_ENDPOINT_BASE"] = standin.base_url();
    o.env["MIXDRIFT_API_KEY"] = api_key;
    o.limit = std::chrono::seconds(30);
    auto result = run_program(
        {host_binary(), "--profile", dir.path() + "/p", "run", "Last.fm Loved Tracks/your_user_name"}, o);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::string page = std::string("GET /2.0/?method=user.getLovedTracks&user=your_user_name") +
                       "&limit=1000&page=";
    std::string key = std::string("&api_key=") + api_key;
    EXPECT_EQ(standin.log(), (std::vector<std::string>{page + "1" + key, page + "2" + key}));
}

}  // namespace
}  // namespace mxd::e2e
