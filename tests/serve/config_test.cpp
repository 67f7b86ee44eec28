// The bridge's config: the layout it takes, and every way a config is
// refused with its line named.
#include "broker_run.h"
#include "serve/outbox.h"
#include "serve/serve_config.h"
#include "serve/serve_setup.h"

#include <sys/stat.h>

using namespace serve_test;

namespace {

const std::string kGood = "# furnace room\n"
                          "[broker]\n"
                          "url = mqtts://broker.example:8884   # TLS\n"
                          "prefix = plant/q7\n"
                          "client_id = q7-furnace-room\n"
                          "homeassistant = yes\n"
                          "\n"
                          "[line furnace]\n"
                          "port = /dev/serial/by-id/usb-x#1-port0\n"
                          "baud = 9600\n"
                          "ids = 1, 3-5\n"
                          "interval = 2.5\n"
                          "writes = sv, out\n";

// The line a config with `line` put in place of line `at` of kGood is refused on.
ConfigError refusal(int at, const std::string& line) {
    std::istringstream in(kGood);
    std::string text;
    int n = 0;
    for (std::string l; std::getline(in, l);)
        text += (++n == at ? line : l) + "\n";
    if (at > n) text += line + "\n";
    auto parsed = parseServeConfig(text);
    if (auto* e = std::get_if<ConfigError>(&parsed)) return *e;
    return {-1, "accepted"};
}

} // namespace

TEST(ServeConfig, TakesTheLayoutWithItsComments) {
    auto parsed = parseServeConfig(kGood);
    ASSERT_TRUE(std::holds_alternative<ServeConfig>(parsed)) << std::get<ConfigError>(parsed).why;
    const ServeConfig& c = std::get<ServeConfig>(parsed);
    EXPECT_TRUE(c.broker.tls);
    EXPECT_EQ(c.broker.host, "broker.example");
    EXPECT_EQ(c.broker.port, 8884);
    EXPECT_EQ(c.broker.prefix, "plant/q7");
    EXPECT_TRUE(c.broker.homeAssistant);
    ASSERT_EQ(c.lines.size(), 1u);
    EXPECT_EQ(c.lines[0].port, "/dev/serial/by-id/usb-x#1-port0");
    EXPECT_EQ(c.lines[0].baud, 9600);
    EXPECT_EQ(c.lines[0].ids, (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(c.lines[0].interval, 2.5);
    EXPECT_EQ(c.lines[0].writes, (std::set<Setting>{Setting::sv, Setting::out}));
}

// Some editors start a file with a byte-order mark; it is no part of the text.
TEST(ServeConfig, TakesAByteOrderMarkAndRefusesALineOfNoIds) {
    auto parsed = parseServeConfig("\xEF\xBB\xBF" + kGood);
    ASSERT_TRUE(std::holds_alternative<ServeConfig>(parsed)) << std::get<ConfigError>(parsed).why;
    EXPECT_EQ(std::get<ServeConfig>(parsed).broker.host, "broker.example");

    std::string noIds = kGood;
    noIds.erase(noIds.find("ids = 1, 3-5\n"), 13);
    const auto refused = parseServeConfig(noIds);
    ASSERT_TRUE(std::holds_alternative<ConfigError>(refused));
    EXPECT_EQ(std::get<ConfigError>(refused).line, 8);
    EXPECT_NE(std::get<ConfigError>(refused).why.find("names no ids"), std::string::npos);

    char tmpl[] = "/tmp/q7conf.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, conf = dir + "/serve.conf";
    std::ofstream(conf) << "[broker]\nurl = mqtt://127.0.0.1:1\n[line a]\nport = /dev/null\n";
    const char* bin = std::getenv("Q7_BINARY_DIR");
    EXPECT_EQ(runToEnd({std::string(bin ? bin : ".") + "/q7", "serve", "--config", conf}, dir), 2);
    EXPECT_NE(slurp(dir + "/.run.err").find(conf + ":3: [line a] names no ids"), std::string::npos)
        << slurp(dir + "/.run.err");
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE();
}

TEST(ServeConfig, EveryRefusalNamesItsLineAndWhy) {
    const std::string kRunWrites =
        "writes names run without sv and mode: a run writes the set value and switches its "
        "controllers On, and Off at an end = off; name them with it, as writes = sv, mode, run";
    const std::string secret =
        "a user or password goes in the credentials file (mode 0600), never in the config";
    const std::string gateway = "port: a gateway is tcp://HOST:PORT or rtu+tcp://HOST:PORT, with "
                                "a port from 1 to 65535";
    const std::string prefix =
        "prefix takes topic levels of letters, digits, '_' and '-', split by '/'";
    const struct {
        int at;
        std::string line, why;
    } bad[] = {
        {3, "url = http://broker.example", "url takes mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"},
        {3, "url = mqtt://user:secret@broker.example", secret},
        {3, "url = mqtt://broker.example:70000", "url's port is 1 to 65535"},
        {3, "url = mqtt://[fe80::1", "url has an IPv6 address without its ']'"},
        {3, "url = mqtt://bro ker", "url names no host a broker can be reached at"},
        {4, "prefix = q7/#", prefix},
        {4, "prefix = q7//x", prefix},
        {5, "client_id = q7 furnace", "client_id takes up to 64 letters, digits, '_' and '-'"},
        {6, "homeassistant = maybe", "homeassistant takes yes or no"},
        {6, "password = secret", secret},
        {6, "colour = red", "[broker] has no key 'colour'"},
        {6, "url = mqtt://twice", "'url' is set twice in its section"},
        {6, "credentials =", "credentials names a file"},
        {8, "[line furnace/2]", "a line's name takes up to 64 letters, digits, '_' and '-'"},
        {8, "[line bridge]", "'bridge' names the bridge's own topics; call the line otherwise"},
        {8, "[lines furnace]", "sections are [broker], [line NAME], [web], [modbus] and [influx]"},
        {8, "[line furnace", "a section name ends with ']'"},
        {9, "port = tcp://10.0.0.5:70000", gateway},
        {9, "port = rtu+tcp://:4001", gateway},
        {9, "port = tcp://gate\rway:502", gateway},
        {9, "port = ttyUSB0",
         "port names a serial device, such as /dev/ttyUSB0, or a gateway, "
         "such as tcp://192.0.2.7:502"},
        {10, "baud = 12345", "baud takes 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200"},
        {11, "ids = 0", "ids: '0' is no controller id (ids run from 1 to 247)"},
        {11, "ids = 257", "ids: '257' is no controller id (ids run from 1 to 247)"},
        {11, "ids = 1,1", "ids: 1 is named twice"},
        {11, "ids = 5-3", "ids: '5-3' runs backwards"},
        {11, "ids = 1,,2", "ids: the list has an empty place; write ids as in 1,3,5-7"},
        {12, "interval = 0", "interval takes 0.1 to 3600 seconds"},
        {13, "writes = sv, pid", "writes takes sv, mode, out and run, not 'pid'"},
        {13, "writes = run", kRunWrites},
        {13, "writes = sv, run", kRunWrites},
        {13, "user = operator", secret},
        {14, "resume = maybe", "resume takes yes or no"},
        {14, "[broker]", "a second [broker] section"},
        {14, "[line furnace]", "a second [line furnace]"},
        {14, "key without value", "expected 'key = value' or a [section]"},
        {14, "bell = \a", "the line holds a control character"},
        {14, "x = " + std::string(1100, 'y'), "the line is too long"},
    };
    for (const auto& [at, line, why] : bad) {
        const ConfigError e = refusal(at, line);
        EXPECT_EQ(e.line, at) << line;
        EXPECT_EQ(e.why, why) << line;
    }
    const std::pair<std::string, ConfigError> whole[] = {
        {"url = mqtt://h\n[broker]\n", {1, "'url' stands before any section"}},
        {"[broker]\n[line a]\nport = /dev/x\n", {1, "[broker] names no url"}},
        {"[broker]\nurl = mqtt://h\n", {0, "there is no [line NAME] section"}},
        {"[line a]\nport = /dev/x\nids = 1\n", {0, "there is no [broker] section"}},
        {"[broker]\nurl = mqtt://h\n[line a]\n", {3, "[line a] names no port"}},
        {"[broker]\nurl = mqtt://h\nca_file = /etc/ca.pem\n[line a]\nport = /dev/x\nids = 1\n",
         {3, "ca_file goes with an mqtts:// url"}},
        {"[broker]\nurl = mqtt://h\n[line a]\nport = /dev/x\nids = 1\n[web]\nlisten = 8080\n",
         {7, "listen: \"8080\" has no :PORT"}},
        {"[broker]\nurl = mqtt://h\n[web]\nport = 8080\n[web]\n", {4, "[web] has no key 'port'"}},
        {"[broker]\nurl = mqtt://h\n[web]\nhosts = kiln.example:8080\n",
         {4, "hosts: \"kiln.example:8080\" is not a host name or IP address (without a port; "
             "IPv6 in [ ])"}},
        {"[broker]\nurl = mqtt://h\n[web]\nhosts = a,,b\n",
         {4, "hosts: the list has an empty place"}},
        {"[broker]\nurl = mqtt://h\n[web]\norigins = https://plant.example/\n",
         {4, "origins: \"https://plant.example/\" is not an origin: http:// or https://, a host, "
             "a port if any, and nothing after it"}},
        {"[broker]\nurl = mqtt://h\n[influx]\nurl = udp://db:8089\n",
         {4, "url takes http://HOST[:PORT] or https://HOST[:PORT]"}},
        {"[broker]\nurl = mqtt://h\n[influx]\nurl = http://u:p@db:8086\n",
         {4, "a user or password goes in the credentials file (mode 0600), never in the config"}},
        {"[broker]\nurl = mqtt://h\n[influx]\ndatabase = q7 main\n",
         {4, "database takes up to 64 letters, digits, '_' and '-'"}},
        {"[broker]\nurl = mqtt://h\n[influx]\nurl = http://db:8086\n[line a]\nport = /dev/x\n"
         "ids = 1\n",
         {3, "[influx] takes a url and a database (InfluxDB 1.x), or a url, an org and a bucket "
             "(2.x)"}},
        {"[broker]\nurl = mqtt://h\n[influx]\nurl = http://db:8086\nbucket = q7\norg = plant\n"
         "[line a]\nport = /dev/x\nids = 1\n",
         {3, "[influx] with a bucket takes the credentials file that holds its token"}},
        {"[broker]\nurl = mqtt://h\n[web]\norigins = *\n",
         {4, "origins: \"*\" is not an origin: http:// or https://, a host, a port if any, and "
             "nothing after it"}},
    };
    for (const auto& [text, expected] : whole) {
        const auto parsed = parseServeConfig(text);
        ASSERT_TRUE(std::holds_alternative<ConfigError>(parsed)) << text;
        EXPECT_EQ(std::get<ConfigError>(parsed).line, expected.line) << text;
        EXPECT_EQ(std::get<ConfigError>(parsed).why, expected.why) << text;
    }
}

// The Modbus TCP server serves a line of the config and writes no more
// than that line's writes allow; each key is checked as the others are.
TEST(ServeConfig, TheModbusServerServesALineAndWritesNoMoreThanIt) {
    const auto parsed = parseServeConfig(kGood + "[modbus]\nlisten = 127.0.0.1:1502  # SCADA\n"
                                                 "line = furnace\nwrites = out\nmax_age = 0.5\n");
    ASSERT_TRUE(std::holds_alternative<ServeConfig>(parsed)) << std::get<ConfigError>(parsed).why;
    const ModbusConfig& m = std::get<ServeConfig>(parsed).modbus;
    EXPECT_EQ(m.listen, "127.0.0.1:1502");
    EXPECT_EQ(m.line, "furnace");
    EXPECT_EQ(m.writes, std::set<Setting>{Setting::out});
    EXPECT_EQ(m.maxAge, 0.5);
    const std::vector<std::pair<std::string, ConfigError>> refused{
        {"line = furnace\nwrites = sv, mode",
         {17, "[modbus] writes names mode, which the writes of [line furnace] do not: name it "
              "there too, or not here"}},
        {"line = kiln", {16, "[modbus] serves line kiln, which has no [line]"}},
        {"max_age = 2", {14, "[modbus] names no line: say which line it serves, as line = NAME"}},
        {"line = furnace\nwrites = run", {17, "writes takes none, or sv, mode and out, not 'run'"}},
        {"line = furnace\nmax_age = -1", {17, "max_age takes 0 to 60 seconds"}},
        {"line = furnace\nunit = 2", {17, "[modbus] has no key 'unit'"}},
        {"line = furnace\n[modbus]", {17, "a second [modbus] section"}},
        {"line = furnace\nlisten = localhost:1502", {17, "'listen' is set twice in its section"}},
    };
    for (const auto& [lines, expected] : refused) {
        const auto e =
            parseServeConfig(kGood + "[modbus]\nlisten = 127.0.0.1:1502\n" + lines + "\n");
        ASSERT_TRUE(std::holds_alternative<ConfigError>(e)) << lines;
        EXPECT_EQ(std::get<ConfigError>(e).line, expected.line) << lines;
        EXPECT_EQ(std::get<ConfigError>(e).why, expected.why) << lines;
    }
    // Without listen there is no server, and nothing to serve.
    EXPECT_TRUE(std::holds_alternative<ServeConfig>(parseServeConfig(kGood + "[modbus]\n")));
    const auto bad = parseServeConfig(kGood + "[modbus]\nlisten = localhost:1502\n");
    ASSERT_TRUE(std::holds_alternative<ConfigError>(bad));
    EXPECT_EQ(std::get<ConfigError>(bad).line, 15);
}

// The names the web view is asked for and the pages that may open its
// WebSocket, kept as a request's Host and Origin are compared with them.
TEST(ServeConfig, TheWebViewsNamesAndOriginsAreKeptAsCompared) {
    const auto parsed =
        parseServeConfig(kGood + "[web]\nlisten = 0.0.0.0:8080\n"
                                 "hosts = Kiln.Example., 192.0.2.7, [FE80::1]\n"
                                 "origins = HTTPS://Plant.Example, http://[::1]:8080\n");
    ASSERT_TRUE(std::holds_alternative<ServeConfig>(parsed)) << std::get<ConfigError>(parsed).why;
    const WebConfig& w = std::get<ServeConfig>(parsed).web;
    EXPECT_EQ(w.hosts, (std::vector<std::string>{"kiln.example", "192.0.2.7", "fe80::1"}));
    EXPECT_EQ(w.origins, (std::vector<std::string>{"https://plant.example", "http://[::1]:8080"}));

    const auto influx =
        parseServeConfig(kGood + "[influx]\nurl = http://db.example:8086/  # 1.x\ndatabase = q7\n");
    ASSERT_TRUE(std::holds_alternative<ServeConfig>(influx)) << std::get<ConfigError>(influx).why;
    EXPECT_EQ(std::get<ServeConfig>(influx).influx.url, "http://db.example:8086");
    EXPECT_EQ(std::get<ServeConfig>(influx).influx.database, "q7");
}

// The password lives in a file only its owner reads; the program says which
// line named a file that is not so, and ends with status 2.
TEST(ServeConfig, CredentialsOnlyFromAFileOfMode0600) {
    char tmpl[] = "/tmp/q7conf.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, secret = dir + "/broker.secret", conf = dir + "/serve.conf";
    std::ofstream(secret) << "operator:s3cret\n";
    std::ofstream(conf) << "[broker]\nurl = mqtt://127.0.0.1:1\ncredentials = " << secret
                        << "\n[line a]\nport = /dev/null\nids = 1\n";
    chmod(secret.c_str(), 0644);
    const auto refused = loadServeConfig(conf);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_NE(std::get<std::string>(refused).find(conf + ":3: "), std::string::npos);

    chmod(secret.c_str(), 0600);
    const auto taken = loadServeConfig(conf);
    ASSERT_TRUE(std::holds_alternative<ServeConfig>(taken)) << std::get<std::string>(taken);
    EXPECT_EQ(std::get<ServeConfig>(taken).broker.user, "operator");
    EXPECT_EQ(std::get<ServeConfig>(taken).broker.password, "s3cret");

    // InfluxDB 2.x's token, in a file of its own.
    const std::string token = dir + "/influx.token";
    std::ofstream(token) << "tok3n==\n";
    std::ofstream(conf) << "[broker]\nurl = mqtt://127.0.0.1:1\n[line a]\nport = /dev/null\n"
                        << "ids = 1\n[influx]\nurl = https://db.example\norg = plant\n"
                        << "bucket = q7\ncredentials = " << token << "\n";
    chmod(token.c_str(), 0640);
    const auto readable = loadServeConfig(conf);
    ASSERT_TRUE(std::holds_alternative<std::string>(readable));
    EXPECT_NE(std::get<std::string>(readable).find(conf + ":10: the credentials file " + token +
                                                   " may be read by others"),
              std::string::npos)
        << std::get<std::string>(readable);
    chmod(token.c_str(), 0600);
    const auto withToken = loadServeConfig(conf);
    ASSERT_TRUE(std::holds_alternative<ServeConfig>(withToken)) << std::get<std::string>(withToken);
    EXPECT_EQ(std::get<ServeConfig>(withToken).influx.token, "tok3n==");

    const char* bin = std::getenv("Q7_BINARY_DIR");
    const std::string q7 = std::string(bin ? bin : ".") + "/q7";
    std::ofstream(conf) << "[broker]\nurl = mqtt://127.0.0.1:1\npassword = s3cret\n";
    EXPECT_EQ(runToEnd({q7, "serve", "--config", conf}, dir), 2);
    EXPECT_NE(slurp(dir + "/.run.err").find(conf + ":3: "), std::string::npos);
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE();
}

// One gate for every write: a rule that writes on a line whose writes do
// not allow it refuses the config at start, naming the line and the rule;
// a line without writes takes no rule that writes at all.
TEST(ServeConfig, AnAlarmRuleThatWritesBeyondItsLinesWritesIsRefused) {
    char tmpl[] = "/tmp/q7conf.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, conf = dir + "/serve.conf", rules = dir + "/alarms.conf";
    std::ofstream(rules) << "# safety\n[rule hot]\nwhen = pv > 900\ndo = sv 33, off\nids = 1\n";
    const auto checked = [&](const std::string& writes) {
        std::ofstream(conf) << "[broker]\nurl = mqtt://127.0.0.1:1\nalarms = " << rules
                            << "\n[line a]\nport = /dev/null\nids = 1,2\n"
                            << writes << "[line b]\nport = /dev/zero\nids = 3\n";
        const auto c = loadServeConfig(conf);
        if (const auto* why = std::get_if<std::string>(&c)) return *why;
        const auto r = serveAlarmRules(conf, std::get<ServeConfig>(c), rules);
        return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "";
    };
    EXPECT_EQ(checked(""),
              conf + ":4: [line a] has no writes, so nothing may be set, but rule hot (" + rules +
                  " line 2) writes sv (sv 33) there; name sv in writes, or "
                  "give the rule ids of another line");
    EXPECT_EQ(checked("writes = sv\n"),
              conf + ":7: [line a] does not name mode in writes, but rule hot (" + rules +
                  " line 2) writes mode (off) there; name mode in writes, or give the rule ids "
                  "of another line");
    EXPECT_EQ(checked("writes = sv, mode\n"), ""); // line b, without writes, is not its line

    const char* bin = std::getenv("Q7_BINARY_DIR");
    checked("");
    EXPECT_EQ(runToEnd({std::string(bin ? bin : ".") + "/q7", "serve", "--config", conf}, dir), 2);
    EXPECT_NE(slurp(dir + "/.run.err").find(conf + ":4: [line a] has no writes"), std::string::npos)
        << slurp(dir + "/.run.err");
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE();
}

// Two lines on one port would be polled by two threads that take no turns:
// a device reached by its link and by its own name, or one gateway framed
// either way, is refused, naming both lines.
TEST(ServeConfig, TwoLinesOnOnePortAreRefused) {
    char tmpl[] = "/tmp/q7conf.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, conf = dir + "/serve.conf", device = dir + "/ttyUSB0";
    std::ofstream(device) << "";
    ASSERT_EQ(symlink(device.c_str(), (dir + "/by-id").c_str()), 0);
    const std::string head = "[broker]\nurl = mqtt://127.0.0.1:1\n";
    const auto loaded = [&](const std::string& a, const std::string& b) {
        std::ofstream(conf) << head << "[line a]\nport = " << a << "\nids = 1\n"
                            << "[line b]\nport = " << b << "\nids = 2\n";
        const auto c = loadServeConfig(conf);
        return std::holds_alternative<std::string>(c) ? std::get<std::string>(c) : "";
    };
    EXPECT_EQ(loaded(device, dir + "/by-id"),
              conf + ":6: [line b] is on the port of [line a] (line 3), " + dir +
                  "/by-id; a port is one line: list its ids in one section");
    EXPECT_EQ(loaded("tcp://Gw.example:502", "rtu+tcp://gw.example:502"),
              conf + ":6: [line b] is on the port of [line a] (line 3), rtu+tcp://gw.example:502; "
                     "a port is one line: list its ids in one section");
    EXPECT_EQ(loaded("tcp://gw.example:502", "tcp://gw.example:503"), "");
    EXPECT_EQ(loaded(device, "/dev/ttyUSB0"), "");
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE();
}

// Only a small regular file is read as a config: a FIFO would hold the
// bridge up waiting for a writer. Each refusal says why.
TEST(ServeConfig, ReadsOnlyASmallRegularFile) {
    char tmpl[] = "/tmp/q7conf.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, fifo = dir + "/fifo", big = dir + "/big.conf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(big) << std::string(64 * 1024 + 1, '#');
    const std::pair<std::string, std::string> refused[] = {
        {fifo, "it is a FIFO, not a regular file"},
        {big, "larger than 64 KiB"},
        {dir + "/none", "No such file or directory"},
    };
    for (const auto& [path, why] : refused) {
        const auto loaded = loadServeConfig(path);
        ASSERT_TRUE(std::holds_alternative<std::string>(loaded)) << path;
        EXPECT_EQ(std::get<std::string>(loaded), "cannot read the config " + path + ": " + why);
    }
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE();
}

// A retained topic waits as its latest payload alone, in its place: a broker
// that comes back is not shown an outage's states one by one.
TEST(ServeOutbox, KeepsOneRetainedMessagePerTopic) {
    Outbox box(10);
    box.push({"q7/a/1/state", "1", true});
    box.push({"q7/a/1/result", "r1", false});
    box.push({"q7/a/2/state", "1", true});
    box.push({"q7/a/1/state", "2", true});
    box.push({"q7/a/1/result", "r2", false});
    box.putBack({"q7/a/2/state", "0", true}); // older than the one waiting
    std::vector<std::string> out;
    while (!box.empty()) {
        const OutMessage m = box.pop();
        out.push_back(m.topic + " " + m.payload);
    }
    EXPECT_EQ(out, (std::vector<std::string>{"q7/a/1/state 2", "q7/a/1/result r1", "q7/a/2/state 1",
                                             "q7/a/1/result r2"}));
    EXPECT_EQ(box.takeDropped(), 0u);
}

TEST(ServeOutbox, KeepsTheNewestAndCountsTheRest) {
    Outbox box(3);
    for (int i = 1; i <= 5; ++i)
        box.push({"t", std::to_string(i), false});
    EXPECT_EQ(box.takeDropped(), 2u);
    EXPECT_EQ(box.pop().payload, "3");
    EXPECT_EQ(box.pop().payload, "4");
    EXPECT_EQ(box.pop().payload, "5");
    EXPECT_TRUE(box.empty());
}
