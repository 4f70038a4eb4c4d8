// HttpClient against real sockets on 127.0.0.1: exact bytes sent, refusals, time-outs, caps, lanes, teardown.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "ServicesTestUtil.h"
#include "engine/services/HttpClient.h"

using tv::HttpClient;
using tv::HttpRequest;
using tv::HttpResponse;

namespace {

// A one-thread server: records each request's header block and answers with a canned
// response, or (silent) accepts and never answers.
class TestServer {
public:
    // Returns with the socket bound and listening, so a client may connect at once; the kernel
    // queues the connection until run accepts it.
    explicit TestServer(std::string response, bool silent = false)
        : _response(std::move(response)), _silent(silent) {
        _fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // sin_port is still zero from the initializer, so the kernel picks a free port, and
        // getsockname reads it back below. Tests need no fixed port number.
        bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(_fd, 8);
        socklen_t len = sizeof a;
        getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &len);
        _port = ntohs(a.sin_port);
        // Started last, in the constructor body, when the socket is ready and the members declared
        // after _thread are initialized too; run uses several of them.
        _thread = std::thread([this] { run(); });
    }
    // The order matters: run fills _held without a lock, so the held sockets may be closed only
    // after the join. The join is normally short, as run looks at _stop about every 20 ms while it
    // waits.
    ~TestServer() {
        _stop = true;
        _thread.join();
        for (int c : _held) close(c);
        close(_fd);
    }
    int port() const { return _port; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(_port) + "/"; }
    // Goes up as soon as a connection is accepted, before a request is read, so tests can use it
    // to see how many transfers have started.
    int accepted() const { return _accepted; }
    // Returns a copy made under the lock, which the caller can walk while the server thread goes
    // on recording.
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> l(_m);
        return _requests;
    }

private:
    // Serves one connection at a time. The waits use short polls instead of blocking calls, so
    // that the destructor's _stop is noticed.
    void run() {
        while (!_stop) {
            pollfd p{_fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            int c = accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            ++_accepted;
            if (_silent) {
                // The socket is kept open on purpose: closing it would end the client's wait at
                // once, and no time-out would be reached.
                _held.push_back(c);
                continue;
            }
            std::string got;
            // The header block may arrive in several pieces, so the blank line is sought in
            // everything received so far. The requests are GETs, so nothing after it is awaited.
            while (got.find("\r\n\r\n") == std::string::npos && !_stop) {
                pollfd q{c, POLLIN, 0};
                if (poll(&q, 1, 20) <= 0) continue;
                char buf[4096];
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                got.append(buf, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> l(_m);
                // Recorded before the answer goes out, so a test that has seen its callback will
                // find the request in the list.
                _requests.push_back(got);
            }
            size_t off = 0;
            while (off < _response.size()) {
                // send may take just part of the data, hence the offset. MSG_NOSIGNAL turns a
                // client that hung up early, as one may at the body cap, into an error return
                // instead of a SIGPIPE that would kill the test program.
                ssize_t n = send(c, _response.data() + off, _response.size() - off, MSG_NOSIGNAL);
                if (n <= 0) break;
                off += static_cast<size_t>(n);
            }
            close(c);
        }
    }

    std::string _response;
    bool _silent;
    int _fd = -1;
    int _port = 0;
    std::thread _thread;
    // Set by the test thread and read by the server thread, therefore atomic.
    std::atomic<bool> _stop{false};
    std::atomic<int> _accepted{0};
    // Belongs to the server thread until the join, and to the destructor afterwards.
    std::vector<int> _held;
    // Guards _requests, which both threads touch.
    std::mutex _m;
    std::vector<std::string> _requests;
};

// Content-Length follows from the body, so "000123" is announced as 6 bytes and an empty body as
// 0. The reason phrase is X for any status.
std::string okResponse(const std::string& body, int status = 200) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// What a callback saw.
struct Outcome {
    // A count and not a flag, so that a second callback for the same request would show.
    int calls = 0;
    bool succeed = false;
    // Stays -1 until a callback runs; a failure without an HTTP answer is expected to store 0, so
    // the two can be told apart.
    long code = -1;
    std::string body;
    std::string error;
    std::string tag;
    std::thread::id thread;
    // The Director's frame count at the time of the callback, used to check when an answer came
    // and in what order.
    unsigned int frame = 0;
};

class HttpTest : public ::testing::Test {
protected:
    // New singletons keep time-outs, waiting requests and the frame count of one test out of the
    // next.
    void SetUp() override {
        tv::Director::destroyInstance();
        HttpClient::destroyInstance();
    }
    void TearDown() override {
        HttpClient::destroyInstance();
        tv::Director::destroyInstance();
    }

    // Sends a GET whose callback fills `out`; the request is released at once, as the game does.
    void get(const std::string& url, const std::vector<std::string>& headers, std::shared_ptr<Outcome> out,
             const std::string& tag = "", int lane = 0, bool replaces = false) {
        auto* r = new HttpRequest();
        r->setLane(lane);
        r->setReplacesWaiting(replaces);
        r->setUrl(url);
        r->setRequestType(HttpRequest::Type::GET);
        r->setHeaders(headers);
        r->setTag(tag);
        // The lambda holds its own reference to the Outcome, so a late callback would still write
        // to live memory. It also makes the request's lifetime visible: once the request and its
        // callback are freed, out's use_count falls by one.
        r->setResponseCallback([out](HttpClient*, HttpResponse* resp) {
            ++out->calls;
            out->succeed = resp->isSucceed();
            out->code = resp->getResponseCode();
            // The bytes are copied out, so that tests can look at them after the response is gone.
            out->body.assign(resp->getResponseData().begin(), resp->getResponseData().end());
            out->error = resp->getErrorBuffer();
            out->tag = resp->getHttpRequest()->getTag();
            out->thread = std::this_thread::get_id();
            out->frame = tv::Director::getInstance()->getTotalFrames();
        });
        HttpClient::getInstance()->setTimeoutForConnect(2);
        HttpClient::getInstance()->send(r);
        r->release();
    }
};

// No leading slash, because base() already ends in one.
const char* const kQuery = "service/grivlet_process2.php?process=select&gubun=04&type=1&stage=10";
// The second header carries its own trailing CR LF. That single line break at the end is accepted
// and must be dropped, unlike one in the middle.
const std::vector<std::string> kGameHeaders = {
    "Content-Type: text/html", "User-Agent: Mozilla/5.0 (compatible; MSIE 5.0;* Windows NT)\r\n"};

}  // namespace

TEST_F(HttpTest, SendsExactRequestLineAndOneLinePerHeaderAndAnswersOnTheFrameThread) {
    TestServer server(okResponse("000123"));
    auto out = std::make_shared<Outcome>();
    svctest::pumpFrames(3);
    // Read before the send, so the strict comparison below demands that at least one more frame
    // has begun.
    unsigned int sentFrame = tv::Director::getInstance()->getTotalFrames();
    get(server.base() + kQuery, kGameHeaders, out, "rank");
    ASSERT_TRUE(svctest::pumpUntil([&] { return out->calls > 0; }, 10));
    // Gives a repeated callback a few frames in which to show itself before the count is checked.
    svctest::pumpFrames(5);
    EXPECT_EQ(out->calls, 1);
    EXPECT_TRUE(out->succeed) << out->error;
    EXPECT_EQ(out->code, 200);
    EXPECT_EQ(out->body, "000123");
    EXPECT_EQ(out->tag, "rank");
    // The callback must run inside mainLoop, on the thread that pumps the frames, and not on a
    // worker thread.
    EXPECT_EQ(out->thread, std::this_thread::get_id());
    EXPECT_GT(out->frame, sentFrame) << "answered in the frame that sent it";

    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    const std::string& raw = reqs[0];
    // The header block ends at the first blank line, and only there: the User-Agent's own
    // CR LF must not have become an empty line.
    ASSERT_GE(raw.size(), 4u);
    EXPECT_EQ(raw.find("\r\n\r\n"), raw.size() - 4) << raw;
    std::vector<std::string> lines;
    // The last four bytes hold the last header's line end and the empty line. With 100 bytes the
    // last line ends at 96, pos becomes 98, and the loop stops without adding an empty line.
    for (size_t pos = 0; pos < raw.size() - 4;) {
        size_t end = raw.find("\r\n", pos);
        lines.push_back(raw.substr(pos, end - pos));
        pos = end + 2;
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], std::string("GET /") + kQuery + " HTTP/1.1");
    // A multiset keeps duplicates, so a header sent twice counts as 2 and fails; the order of the
    // headers is left open.
    std::multiset<std::string> headers(lines.begin() + 1, lines.end());
    EXPECT_EQ(headers.count("Content-Type: text/html"), 1u) << raw;
    EXPECT_EQ(headers.count("User-Agent: Mozilla/5.0 (compatible; MSIE 5.0;* Windows NT)"), 1u) << raw;
    std::set<std::string> names;
    for (const auto& h : headers) {
        EXPECT_EQ(h.find_first_of("\r\n"), std::string::npos);
        names.insert(h.substr(0, h.find(':')));
    }
    // The whole set is compared, so a header that the client adds by itself fails the test as
    // well.
    EXPECT_EQ(names, (std::set<std::string>{"Host", "Accept", "Content-Type", "User-Agent"})) << raw;
}

TEST_F(HttpTest, HeaderWithEmbeddedLineBreakIsRefusedAndNothingIsSent) {
    TestServer server(okResponse("1"));
    // The second entry ends in a permitted CR LF but is refused for the bare LF inside it. The
    // last one needs its explicit length of 8 to carry the NUL and the X behind it.
    const std::vector<std::string> bad = {"X-A: 1\r\nX-Injected: 2", "X-A: 1\nX-B: 2\r\n", "X-A: 1\rX-B: 2",
                                          std::string("X-A: 1\0X", 8)};
    std::vector<std::shared_ptr<Outcome>> outs;
    for (const auto& h : bad) {
        outs.push_back(std::make_shared<Outcome>());
        get(server.base() + kQuery, {"Content-Type: text/html", h}, outs.back());
    }
    ASSERT_TRUE(svctest::pumpUntil(
        [&] {
            // Refusals also arrive through the callback, so the frames run until each of the four
            // requests has had its answer.
            for (auto& o : outs)
                if (o->calls == 0) return false;
            return true;
        },
        5));
    for (size_t i = 0; i < outs.size(); ++i) {
        EXPECT_EQ(outs[i]->calls, 1) << i;
        EXPECT_FALSE(outs[i]->succeed) << i;
        EXPECT_NE(outs[i]->error.find("refused"), std::string::npos) << outs[i]->error;
    }
    // A good request afterwards goes through: the refusals did not block the worker.
    auto good = std::make_shared<Outcome>();
    get(server.base() + kQuery, kGameHeaders, good);
    ASSERT_TRUE(svctest::pumpUntil([&] { return good->calls > 0; }, 10));
    EXPECT_TRUE(good->succeed);
    // The single connection is the good request's; the four refused ones did not even connect.
    EXPECT_EQ(server.accepted(), 1);
}

TEST_F(HttpTest, SilentServerEndsInFailureWithinTotalTimeoutWhileFramesRun) {
    TestServer server("", true);
    // The server does accept, so the connect time-out of 2 seconds set in get is not what ends
    // this request; the limit of 1 second is.
    HttpClient::getInstance()->setTimeoutForRead(1);
    auto out = std::make_shared<Outcome>();
    auto start = std::chrono::steady_clock::now();
    get(server.base() + kQuery, kGameHeaders, out);
    int frames = 0;
    double slowestFrame = 0;
    ASSERT_TRUE(svctest::pumpUntil(
        [&] {
            auto f = std::chrono::steady_clock::now();
            // The predicate runs and times a frame of its own, in addition to the one pumpUntil
            // runs per round. frames counts just the latter.
            tv::Director::getInstance()->mainLoop(1.0f / 60);
            slowestFrame = std::max(slowestFrame, svctest::secondsSince(f));
            return out->calls > 0;
        },
        8, &frames));
    double took = svctest::secondsSince(start);
    EXPECT_FALSE(out->succeed);
    // No status line arrived, so there is no HTTP code to report.
    EXPECT_EQ(out->code, 0);
    EXPECT_FALSE(out->error.empty());
    // The lower bound shows that the request really waited for its time-out instead of failing
    // early; the upper one leaves room for a slow machine.
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 4.0);
    // With a sleep of 2 ms per round, a second could hold some hundreds of rounds, so 50 is a low
    // bar that a blocked loop would still miss.
    EXPECT_GT(frames, 50) << "frames stopped while the request waited";
    EXPECT_LT(slowestFrame, 0.1);
}

TEST_F(HttpTest, ClosedPortFailsFast) {
    int port;
    {
        TestServer gone("");
        // A port that was free a moment ago and has just been closed is the way to get an address
        // where a connection is refused.
        port = gone.port();
    }  // the listening socket is closed here
    auto out = std::make_shared<Outcome>();
    auto start = std::chrono::steady_clock::now();
    get("http://127.0.0.1:" + std::to_string(port) + "/" + kQuery, kGameHeaders, out);
    ASSERT_TRUE(svctest::pumpUntil([&] { return out->calls > 0; }, 5));
    // Below the connect time-out of 2 seconds, so the refusal itself must have ended the request.
    EXPECT_LT(svctest::secondsSince(start), 1.5);
    EXPECT_FALSE(out->succeed);
    EXPECT_EQ(out->code, 0);
    EXPECT_FALSE(out->error.empty());
}

TEST_F(HttpTest, BodyCapAndHttpErrors) {
    // kept is the number of body bytes the callback should see. A body of exactly the cap
    // succeeds; one byte more fails but still delivers the first kMaxBodyBytes bytes. An error
    // status fails too, with its short body intact.
    struct Case {
        size_t size;
        int status;
        bool succeed;
        size_t kept;
    } cases[] = {
        {HttpClient::kMaxBodyBytes, 200, true, HttpClient::kMaxBodyBytes},
        {HttpClient::kMaxBodyBytes + 1, 200, false, HttpClient::kMaxBodyBytes},
        {200000, 200, false, HttpClient::kMaxBodyBytes},
        {0, 200, true, 0},
        {4, 404, false, 4},
        {3, 500, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("body " + std::to_string(c.size) + ", status " + std::to_string(c.status));
        std::string body(c.size, 'a');
        // The letters repeat every 26 bytes, so byte 27 is 'b'; bytes lost or shifted in the
        // middle change the text, which a run of equal letters would hide.
        for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
        TestServer server(okResponse(body, c.status));
        auto out = std::make_shared<Outcome>();
        get(server.base() + kQuery, kGameHeaders, out);
        ASSERT_TRUE(svctest::pumpUntil([&] { return out->calls > 0; }, 10));
        EXPECT_EQ(out->succeed, c.succeed) << out->error;
        // Going over the cap makes the request fail but leaves the status as received, 200.
        EXPECT_EQ(out->code, c.status);
        ASSERT_EQ(out->body.size(), c.kept);
        EXPECT_EQ(out->body, body.substr(0, c.kept));
    }
}

TEST_F(HttpTest, DestroyWithRequestsInFlightCallsNothingBackAndReleasesThem) {
    TestServer server("", true);
    std::vector<std::shared_ptr<Outcome>> outs;
    // The three share lane 0, the default of get, so one is under way while two wait.
    for (int i = 0; i < 3; ++i) {
        outs.push_back(std::make_shared<Outcome>());
        get(server.base() + kQuery, kGameHeaders, outs.back());
    }
    // The first transfer is connected and waiting; the other two are queued behind it.
    ASSERT_TRUE(svctest::pumpUntil([&] { return server.accepted() == 1; }, 5));
    svctest::pumpFrames(3);
    auto start = std::chrono::steady_clock::now();
    HttpClient::destroyInstance();
    // The server would keep the transfer waiting, so a destroyInstance that waited for it to
    // finish would exceed this limit.
    EXPECT_LT(svctest::secondsSince(start), 0.3) << "destroyInstance blocked the frame loop";
    // Frames after the destruction are where a stray callback would turn up.
    svctest::pumpFrames(30);
    for (auto& o : outs) {
        EXPECT_EQ(o->calls, 0);
        // One owner left means that the copy inside the request's callback is gone, and the
        // request with it.
        EXPECT_EQ(o.use_count(), 1) << "a dropped request was not released";
    }
    // The client comes back fresh and works.
    TestServer live(okResponse("7"));
    auto out = std::make_shared<Outcome>();
    get(live.base() + kQuery, kGameHeaders, out);
    ASSERT_TRUE(svctest::pumpUntil([&] { return out->calls > 0; }, 10));
    EXPECT_EQ(out->body, "7");
}

TEST_F(HttpTest, DestroyFromInsideACallbackDropsTheRestOfThatFrame) {
    TestServer server(okResponse("1"));
    int calls = 0;
    for (int i = 0; i < 2; ++i) {
        // Built by hand because the callback has to destroy the client, which the get helper does
        // not do.
        auto* r = new HttpRequest();
        r->setUrl(server.base() + kQuery);
        r->setResponseCallback([&calls](HttpClient*, HttpResponse*) {
            ++calls;
            // Called while the client is handing out answers, so the hand-out must cope with its
            // client vanishing under it.
            HttpClient::destroyInstance();
        });
        HttpClient::getInstance()->send(r);
        r->release();
    }
    // Both transfers finish before any frame runs, so both answers fall due in the same frame.
    auto start = std::chrono::steady_clock::now();
    // Sleeps instead of pumping: a frame run here could deliver the first answer, and destroy the
    // client, before the second transfer is done.
    while (server.accepted() < 2 && svctest::secondsSince(start) < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server.accepted(), 2);
    // accepted() rises before the answer is sent, so the second answer gets some time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    svctest::pumpFrames(5);
    // The second answer was due but must be dropped, since the first callback destroyed the
    // client.
    EXPECT_EQ(calls, 1);
}

TEST_F(HttpTest, AServerThatNeverAnswersHoldsOneLaneAndTwoTransfersAtMost) {
    TestServer silent("", true);
    TestServer live(okResponse("5"));
    HttpClient::getInstance()->setTimeoutForRead(1);
    std::vector<std::shared_ptr<Outcome>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_shared<Outcome>());
        get(silent.base() + kQuery, kGameHeaders, held.back(), "", 0);
    }
    // Another lane goes by the stuck one at once.
    auto other = std::make_shared<Outcome>();
    auto start = std::chrono::steady_clock::now();
    get(live.base() + kQuery, kGameHeaders, other, "", 1);
    ASSERT_TRUE(svctest::pumpUntil([&] { return other->calls > 0; }, 5));
    // Half the read time-out of 1 second, so the request cannot have waited for the stuck lane to
    // be released.
    EXPECT_LT(svctest::secondsSince(start), 0.5);
    EXPECT_TRUE(other->succeed);
    // The held lane's first request reaches the silent server (its accept loop may lag), and
    // only that one.
    ASSERT_TRUE(svctest::pumpUntil([&] { return silent.accepted() >= 1; }, 5));
    // The predicate is always false, so this simply runs frames for 0.2 seconds. That is long
    // enough for a wrongly started second request to be accepted, and well short of the time-out
    // that would rightly let it go.
    svctest::pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(silent.accepted(), 1) << "a lane sends one request at a time";

    // With two lanes held, a third lane waits for a free transfer.
    auto second = std::make_shared<Outcome>();
    auto third = std::make_shared<Outcome>();
    get(silent.base() + kQuery, kGameHeaders, second, "", 1);
    get(live.base() + kQuery, kGameHeaders, third, "", 2);
    ASSERT_TRUE(svctest::pumpUntil([&] { return silent.accepted() == 2; }, 5));
    svctest::pumpUntil([] { return false; }, 0.3);
    // The one connection is that of other, served earlier; third has not started.
    EXPECT_EQ(live.accepted(), 1) << "a third transfer started beside two";
    // Once the read time-out frees a lane, it goes.
    ASSERT_TRUE(svctest::pumpUntil([&] { return third->calls > 0; }, 5));
    EXPECT_TRUE(third->succeed);
    // third could start only after a transfer ended, and the longest-held one is lane 0's first
    // request.
    EXPECT_EQ(held[0]->calls, 1);
    EXPECT_FALSE(held[0]->succeed);
    // The held lane's requests still go in order, each after the one before.
    ASSERT_TRUE(svctest::pumpUntil([&] { return held[2]->calls > 0; }, 8));
    // Equal frames are allowed; what must not happen is that a later request is answered first.
    EXPECT_GE(held[2]->frame, held[1]->frame);
    // Three requests from lane 0 and one from lane 1, each connected once, with no retry after a
    // time-out.
    EXPECT_EQ(silent.accepted(), 4);
}

TEST_F(HttpTest, ARequestThatReplacesWaitingOnesDropsThemWithoutACallback) {
    TestServer silent("", true);
    HttpClient::getInstance()->setTimeoutForRead(1);
    auto first = std::make_shared<Outcome>();
    auto stale = std::make_shared<Outcome>();
    auto newest = std::make_shared<Outcome>();
    get(silent.base() + kQuery, kGameHeaders, first, "first", 0, true);
    ASSERT_TRUE(svctest::pumpUntil([&] { return silent.accepted() == 1; }, 5));
    get(silent.base() + kQuery, kGameHeaders, stale, "stale", 0, true);
    get(silent.base() + kQuery, kGameHeaders, newest, "newest", 0, true);
    // newest starts after first has used up its second and then needs one of its own, so the
    // answer takes about 2 seconds of the 8 allowed.
    ASSERT_TRUE(svctest::pumpUntil([&] { return newest->calls > 0; }, 8));
    svctest::pumpFrames(5);
    // The one under way is not cut short; the one that was waiting is gone and released.
    EXPECT_EQ(first->calls, 1);
    // A replaced request gets no failure callback either, so a caller must not count on one answer
    // per send.
    EXPECT_EQ(stale->calls, 0);
    EXPECT_EQ(stale.use_count(), 1);
    EXPECT_EQ(newest->calls, 1);
    EXPECT_EQ(newest->tag, "newest");
    // The connections of first and newest; stale was dropped before it reached the server.
    EXPECT_EQ(silent.accepted(), 2);
}
