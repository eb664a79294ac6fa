// The text catalogue: its key set, the texts fixed elsewhere, the shape of
// every entry, lookups, the interface language and shown numbers.
#include "ui/common/texts.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace vl {
namespace {

// tip.<k>.title and tip.<k>.body for each k, in this order.
const char* const kTipPairs[] = {
    "may.cpu", "may.mem", "may.sys", "may.os", "may.apps", "care.mem.win", "care.mem.other",
    "care.check", "care.opt", "care.reco", "care.hist", "bat.verdict", "bat.level", "bat.health",
    "bat.cycles", "bat.temp", "bat.power", "bat.cal", "bat.adv", "bat.ecg", "perf", "d7", "lang",
    "theme", "skin", "notify", "clear", "noise.cfg.perm", "noise.cfg.opensys", "cfg.machine",
    "meditate", "medsched", "hotthr", "hib", "hibdlg", "hotaction", "hotcancel", "alerts.sum",
    "alerts.open", "alerts.item", "alerts.past", "alerts.settings", "up.ver", "up.check",
    "up.notes", "up.auto", "up.hist", "up.sent", "noise.cfg.live", "noise.live", "noise.level",
    "noise.measure", "noise.opensettings", "noise.peak", "noise.count", "noise.mic", "noise.chart",
    "noise.acc", "noise.cfg.enable", "noise.cfg.clear", "ov.self", "ov.rupa", "ov.vedana",
    "ov.sanna", "ov.sankhara", "ov.vinnana", "overview", "ov.battery", "ov.temp", "ov.ram",
    "ov.disk", "ov.state", "ov.khandha", "ov.trend", "ov.top",
};
// These are whole keys, used as they stand. They get no .title or .body, so each adds one key
// where an entry of kTipPairs adds two.
const char* const kTipSingles[] = {"tip.limit", "tip.range", "tip.cal", "tip.open"};
// alerts.k.<kind>.t, .d and .a for each kind, in this order.
const char* const kAlertKinds[] = {"cpu", "throttle", "os", "wear", "disk", "ram", "plugged", "cal"};

// Every other key, written out family by family.
const char* const kPlainKeys[] = {
    "noise.cfg.pn.0", "noise.cfg.pn.1", "noise.cfg.pn.2", "noise.cfg.pn.3", "noise.cfg.opensys",
    "noise.cfg.count", "noise.cfg.confirm", "noise.v.quiet.t", "noise.v.quiet.s",
    "noise.v.normal.t", "noise.v.normal.s", "noise.v.loud.t", "noise.v.loud.s", "noise.v.very.t",
    "noise.v.very.s", "noise.v.off.t", "noise.v.off.s", "noise.v.denied.t", "noise.v.denied.s",
    "noise.v.nomic.t", "noise.v.nomic.s", "noise.v.measuring.t", "noise.v.measuring.s",
    "noise.v.none.t", "noise.v.none.s", "noise.name", "noise.lvl.quiet", "noise.lvl.normal",
    "noise.lvl.loud", "noise.lvl.very", "noise.measure", "noise.live", "noise.live.stop",
    "noise.live.pill", "noise.live.foot", "noise.live.t", "noise.live.s", "noise.measure.tile.s",
    "noise.live.tile.s", "noise.live.off.leave", "noise.live.off.time", "noise.live.off.hidden",
    "noise.live.off.fail", "noise.live.past", "noise.live.now", "noise.live.min", "noise.cfg.live",
    "noise.stop", "noise.opensettings", "noise.mic", "noise.tile.avg", "noise.tile.avg.s",
    "noise.tile.peak", "noise.tile.peak.s", "noise.tile.count", "noise.tile.count.s",
    "noise.chart.title", "noise.chart.empty", "noise.chart.legend", "noise.priv.title",
    "noise.priv.body", "noise.acc.title", "noise.acc.body", "noise.cfg.title", "noise.cfg.enable",
    "noise.cfg.note", "noise.cfg.perm", "noise.cfg.perm.unknown", "noise.cfg.perm.granted",
    "noise.cfg.perm.denied", "noise.cfg.perm.nodev", "noise.cfg.revoke", "noise.cfg.clear",
    "noise.cfg.cleared",
    "bat.ecg.title", "bat.ecg.legend", "bat.ecg.empty", "bat.sub", "bat.v.none", "bat.v.none.sub",
    "bat.v.nodata", "bat.v.nodata.sub", "bat.v.ok", "bat.v.ok.sub", "bat.v.ok.sub2", "bat.v.aging",
    "bat.v.aging.sub", "bat.v.hot", "bat.v.hot.sub", "bat.v.weak", "bat.v.weak.sub",
    "bat.v.weak.sub2", "bat.v.slow", "bat.v.slow.sub", "bat.v.slow.sub2", "bat.level",
    "bat.level.tofull", "bat.level.toempty", "bat.min.hm", "bat.min.m", "bat.health",
    "bat.badge.good", "bat.badge.aging", "bat.badge.worn", "bat.health.sub", "bat.health.drop",
    "bat.health.nodrop", "bat.health.days", "bat.health.hide", "bat.cycles", "bat.cycles.sub",
    "bat.temp", "bat.temp.ok", "bat.temp.hot", "bat.temp.ok.sub", "bat.temp.hot.sub", "bat.power",
    "bat.p.batt", "bat.p.batt.sub", "bat.p.fast", "bat.p.fast.sub", "bat.p.fast.sub2", "bat.p.slow",
    "bat.p.slow.sub", "bat.p.slow.sub2", "bat.p.chg", "bat.p.chg.sub", "bat.p.full",
    "bat.p.full.sub", "bat.p.weak", "bat.p.weak.sub", "bat.cal.ok", "bat.cal.advise", "bat.cal.run",
    "bat.cal.note", "bat.cal.steps", "bat.cal.hide", "bat.adv", "bat.adv.ok", "bat.adv.plugged",
    "bat.adv.aging", "bat.adv.hot", "bat.adv.weak", "bat.adv.slow", "bat.adv.note",
    "bat.adv.none",
    "care.sub", "care.line", "care.check", "care.mem", "care.mem.go", "care.mem.again",
    "care.mem.busy", "care.mem.short.win", "care.mem.short.other", "care.mem.free", "care.mem.ok",
    "care.mem.use", "care.mem.use.high", "care.mem.freed", "care.mem.freed.none",
    "care.mem.freed.note", "care.mem.top", "care.mem.procs", "care.mem.failed", "care.hist.mem",
    "care.hist.mem.res", "care.reco.mem", "care.reco.mem.or", "care.opt", "care.check.none",
    "care.check.ok", "care.check.issues", "care.check.failed", "care.check.running",
    "care.check.lastok", "care.hist.check", "care.check.last", "care.check.how.win",
    "care.check.how.mac", "care.check.how.none", "care.check.go", "care.stop", "care.running.note",
    "care.opt.none", "care.opt.done", "care.opt.failed", "care.opt.running", "care.opt.last",
    "care.opt.how.win", "care.opt.how.mac", "care.opt.how.none", "care.opt.go",
    "care.confirm.check", "care.confirm.opt", "care.confirm.admin", "care.reco", "care.reco.none",
    "care.reco.issues", "care.reco.full", "care.reco.never", "care.reco.old", "care.hist",
    "care.hist.empty", "care.hist.note", "care.res.ok", "care.res.issues", "care.res.done",
    "care.res.failed", "care.res.cancelled",
    "alerts.ln", "alerts.sum.n", "alerts.sum.calm", "alerts.sum.crit", "alerts.sum.none",
    "alerts.sum.none.s", "alerts.sum.none.s.last", "alerts.open", "alerts.past", "alerts.past.none",
    "alerts.lv.info", "alerts.lv.watch", "alerts.lv.crit", "alerts.new", "alerts.since",
    "alerts.today", "alerts.dur.lt", "alerts.dur.min", "alerts.dur.hour", "alerts.dur.day",
    "alerts.h.line", "alerts.h.speed", "alerts.h.health", "alerts.h.free", "alerts.h.used",
    "alerts.calm", "alerts.calm.good", "alerts.calm.few", "alerts.foot", "alerts.settings",
    "cfg.skin", "cfg.skin.default", "cfg.skin.temple", "cfg.sub", "cfg.g.look", "cfg.g.notice",
    "cfg.g.hot", "cfg.g.data", "cfg.thr.rare", "cfg.thr.normal", "cfg.thr.sens", "cfg.clear.count",
    "cfg.stay", "cfg.delete", "cfg.confirm.battery", "cfg.disk", "cfg.lang", "cfg.theme",
    "cfg.auto", "cfg.light", "cfg.dark", "cfg.notify", "cfg.meditate", "cfg.med.sched",
    "cfg.med.from", "cfg.med.to", "cfg.hot", "cfg.hotthr", "cfg.hib", "cfg.hib.on", "cfg.hib.off",
    "cfg.hib.enable", "cfg.hib.disable", "cfg.hib.failed", "cfg.hot.text", "cfg.hot.throttle",
    "cfg.hot.sleep", "cfg.hot.hibernate", "cfg.clear", "cfg.machine", "cfg.privacy", "cfg.cleared",
    "ov.d7", "ov.sampling", "ov.cputemp", "ov.temp", "ov.disk", "ov.today", "ov.unsupported",
    "ov.ramnote", "ov.diskused", "ov.selfram", "ov.tag.light", "ov.tag.over", "ov.top.sort",
    "ov.procs", "ov.alertsword", "ov.ex.cpu", "ov.ex.cores", "ov.ex.coresnote", "ov.ex.apps",
    "ov.ex.heaviest", "ov.ex.procs", "ov.ex.mostprocs", "ov.ex.os", "ov.ex.alerts", "ov.used",
    "ov.ramof", "ov.fine", "ov.look", "ov.hot", "ov.khandha", "ov.rupa", "ov.vedana", "ov.sanna",
    "ov.sankhara", "ov.vinnana", "ov.trend", "ov.trend.ram", "ov.h1", "ov.h6", "ov.h24", "ov.top",
    "up.ver", "up.running", "up.platform", "up.plat.win", "up.plat.mac.arm", "up.plat.mac.x64",
    "up.plat.other", "up.pill.off", "up.pill.never", "up.pill.ok", "up.pill.new", "up.pill.fail",
    "up.pill.bad", "up.off.t", "up.off.s", "up.never.t", "up.never.s", "up.ok.t", "up.ok.s",
    "up.new.t", "up.new.s", "up.fail.t", "up.fail.s", "up.bad.t", "up.bad.s", "up.check",
    "up.notes", "up.notes.foot", "up.auto", "up.auto.cb", "up.auto.s", "up.hist", "up.hist.none",
    "up.h.ok", "up.h.new", "up.h.fail", "up.h.bad", "up.sent", "up.sent.t",
    "may.ok", "may.busy", "may.ramhigh", "may.diskhigh", "may.cpu", "may.mem", "may.sys", "may.os",
    "may.cpusub", "may.cpuonly", "may.memsub", "may.disksub", "may.health.none", "may.up",
    "may.up.dh", "may.up.hm", "may.up.m", "may.fw", "may.enc", "may.sip", "may.on", "may.off",
    "may.hint", "may.health.ok", "may.health.issues",
    "cal.title", "cal.s1", "cal.s2", "cal.s3", "cal.s4", "cal.start", "cal.cancel", "cal.done",
    "cal.aborted", "cal.why", "cal.notneeded", "cal.abort.0", "cal.abort.1", "cal.abort.2",
    "cal.abort.3", "cal.abort.4", "cal.abort.5",
    "perf.title", "perf.cpu", "perf.ram", "perf.temp", "perf.empty", "perf.nodata", "perf.self",
    "perf.cpusub", "perf.limitcpu", "perf.limitram", "perf.updated",
    "hib.dlg.on.title", "hib.dlg.on.body", "hib.dlg.off.title", "hib.dlg.off.body", "hib.dlg.note",
    "hib.no.on", "hib.yes.on", "hib.no.off", "hib.yes.off",
    "nav.overview", "nav.machine", "nav.battery", "nav.noise", "nav.care", "nav.alerts",
    "nav.settings", "nav.update",
    "end.menu", "end.title", "end.body", "end.done", "end.none",
    "hot.cancel", "hot.count.sleep", "hot.count.hibernate", "hot.failed", "hot.throttle.failed",
    "notif.hot", "notif.check", "notif.cal", "notif.cal.save", "notif.cal.low",
    "rem.none", "rem.plugged", "rem.cal", "rem.disk", "rem.wear",
    "tab.overview", "tab.battery", "tab.apps", "tab.config", "tab.reminders",
    "imp.high", "imp.mid", "imp.low", "imp.idle",
    "quote.chung", "quote.on", "quote.ban", "quote.canh",
    "tile.battery", "tile.health", "tile.temp", "tile.load",
    "col.app", "col.weight", "col.io",
    "hist.title", "hist.empty", "hist.src",
    "load.ram", "load.cpu", "load.tip",
    "btn.yes", "btn.no", "btn.ok", "btn.cancel",
    "lvl.tot", "lvl.can-xem", "lvl.nong",
    "sum.cpu", "sum.ram", "sum.noalert",
    "app.sub", "app.motto", "info.cores", "info.ram", "soon.noise", "soon.care", "stale",
    "stale.sub", "top5", "top5.note", "tray.open", "tray.quit",
    "battery.temp", "charging", "chart.now", "cycles", "design", "discharging", "disk.free",
    "file.unread", "heats", "na", "nobattery", "onac", "open.power", "procs", "see.top5", "speed", "tips", "wear",
    "save.fails", "file.keptbad",
};

// Builds the full list by expanding the compact arrays above. It returns a list and not a set, so
// that a key written twice still shows up as a difference between the list's size and the size of
// the set made from it.
QStringList expectedKeys() {
    QStringList keys;
    for (const char* k : kTipPairs) {
        // One entry gives two keys: "may.cpu" becomes "tip.may.cpu.title" and "tip.may.cpu.body".
        keys << QStringLiteral("tip.%1.title").arg(QLatin1String(k))
             << QStringLiteral("tip.%1.body").arg(QLatin1String(k));
    }
    for (const char* k : kTipSingles) keys << QLatin1String(k);
    for (const char* kind : kAlertKinds) {
        // Each kind gives three keys: "cpu" becomes alerts.k.cpu.t, alerts.k.cpu.d and
        // alerts.k.cpu.a, so the eight kinds add 24.
        for (const char* part : {"t", "d", "a"}) {
            keys << QStringLiteral("alerts.k.%1.%2").arg(QLatin1String(kind), QLatin1String(part));
        }
    }
    for (const char* k : kPlainKeys) keys << QLatin1String(k);
    return keys;
}

// The placeholders %1..%9 a text holds, as a sorted set.
QStringList placeholders(const QString& text) {
    // The set counts a placeholder once however often the text repeats it, so "%1 of %2, %1" gives
    // the two items %1 and %2.
    QSet<QString> found;
    // The pattern also catches %0, which the list of allowed placeholders in the entry test then
    // rejects.
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("%[0-9]")).globalMatch(text);
    while (it.hasNext()) found.insert(it.next().captured());
    QStringList list = found.values();
    // A QSet has no fixed order. Without the sort, two texts with the same placeholders could give
    // lists that compare as different.
    list.sort();
    return list;
}

// The interface language is one setting shared by the whole process, and several tests change it.
// This fixture puts it at Vietnamese before and after each test, so no test depends on the one
// that ran before it.
class TextsTest : public ::testing::Test {
protected:
    // LookupFollowsTheCurrentLanguage relies on this start value: it expects Vietnamese before it
    // has set anything itself.
    void SetUp() override { setLang(Lang::Vi); }
    // Runs even when an ASSERT leaves a test early, so a test that stops while English is set does
    // not pass that on.
    void TearDown() override { setLang(Lang::Vi); }
};

// Compares the catalogue with the list in both directions, so a key added to or removed from the
// catalogue must be changed in the arrays above as well. The number 698 also appears in
// KeysWithPrefix and in the concurrent lookup test, and has to change there too.
TEST_F(TextsTest, KeySetIsExactlyTheListedFamilies) {
    const QStringList expected = expectedKeys();
    const QSet<QString> expectedSet(expected.begin(), expected.end());
    // The total is 75 tip pairs giving 150 keys, 4 single tips and 24 alert keys, which makes 178,
    // and leaves 520 for kPlainKeys. This checks the list itself before it is used to judge the
    // catalogue.
    ASSERT_EQ(expected.size(), 698);
    // The set drops repeats. If one key were listed twice, the list could still have 698 items
    // while the set had 697, and some real key would be left out without notice.
    ASSERT_EQ(expectedSet.size(), 698) << "the listed keys repeat one";

    const QHash<QString, TextEntry>& table = textTable();
    // An EXPECT and not an ASSERT: on a wrong size the test goes on, and the two loops below name
    // the keys that are missing or extra.
    EXPECT_EQ(table.size(), 698);
    for (const QString& key : expected) {
        EXPECT_TRUE(table.contains(key)) << "missing: " << key.toStdString();
    }
    // The reverse direction: finds catalogue keys that nobody listed. Together with the loop above
    // it catches a renamed key twice, once under each name.
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        EXPECT_TRUE(expectedSet.contains(it.key())) << "not listed: " << it.key().toStdString();
    }
}

// The texts fixed for these keys, one line each: key, Vietnamese, English, with
// line feeds and tabs written as \n and \t.
TEST_F(TextsTest, GivenTextsAreExact) {
    // VL_FIXTURES is a string literal joined to the file name at compile time. Binary mode hands
    // over the bytes as they are in the file, with no line-end translation.
    std::ifstream in(VL_FIXTURES "/catalogue_given.tsv", std::ios::binary);
    ASSERT_TRUE(in) << "fixture missing";
    // Turns the two-character sequences \n and \t back into a line feed and a tab. The file needs
    // them written that way because a real tab separates its columns and a real line feed ends its
    // rows.
    auto unescape = [](const std::string& s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            // The length check comes first, so a backslash at the very end is not followed by a
            // read past the text. Such a backslash, or one before any other letter, is kept as an
            // ordinary character.
            if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == 't')) {
                out += s[i + 1] == 'n' ? '\n' : '\t';
                // Steps over the letter of the escape. Without it "a\nb" would come out as a, line
                // feed, n, b.
                ++i;
            } else {
                out += s[i];
            }
        }
        return QString::fromUtf8(out.c_str());
    };
    std::string line;
    QSet<QString> seen;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // For an entry with empty texts the row is the key and two tabs. With "cal.abort.0" t1 is
        // 11 and t2 is 12, so the Vietnamese part has length 12 - 11 - 1 = 0, and the English part
        // starts at 13, the end of the row, which substr accepts and returns as empty.
        const auto t1 = line.find('\t');
        const auto t2 = line.find('\t', t1 + 1);
        // Covers a row with one tab and a row with none. With none, t1 is npos, t1 + 1 wraps to 0,
        // and the second search runs over the whole row and finds nothing either.
        ASSERT_NE(t2, std::string::npos) << line;
        const std::string key = line.substr(0, t1);
        seen.insert(QString::fromStdString(key));
        // Stops here for an unknown key, since tFor would give a null string and the two
        // comparisons below would only report confusing differences.
        ASSERT_TRUE(hasKey(key.c_str())) << key;
        // Uses tFor and not T, so both languages are checked without touching the current one.
        EXPECT_EQ(tFor(key.c_str(), Lang::Vi), unescape(line.substr(t1 + 1, t2 - t1 - 1))) << key;
        EXPECT_EQ(tFor(key.c_str(), Lang::En), unescape(line.substr(t2 + 1))) << key;
    }
    // Spot checks that the fixture itself was read whole.
    for (const char* key : {"lvl.tot", "cal.abort.0", "bat.health.drop", "end.body", "ov.used"}) {
        // The loop above passes on a file with no rows, or one cut short between rows, because it
        // checks just the rows it meets. These keys must have been among them.
        EXPECT_TRUE(seen.contains(QLatin1String(key))) << key;
    }
    // Checked against a literal and not the fixture. The text starts with a space and has a
    // percent sign right after %1, which must stay in the text when the number is filled in: " ·
    // down 5% in 3 months".
    EXPECT_EQ(tFor("bat.health.drop", Lang::En), QStringLiteral(" · down %1% in %2 months"));
    // Looks for real line feeds in the catalogue. A text holding a backslash and the letter n
    // instead would fail here.
    EXPECT_TRUE(tFor("end.body", Lang::Vi).contains(QStringLiteral("?\n\n")));
}

// Three texts are fixed in content, not wording: what they must say.
TEST_F(TextsTest, MakerSiteTextsSayWhatIsSent) {
    // Both languages must carry the same facts, so each check runs on the Vietnamese and the
    // English text.
    for (Lang l : {Lang::Vi, Lang::En}) {
        const QString privacy = tFor("cfg.privacy", l);
        const QString offered = tFor("up.new.s", l);
        const QString sent = tFor("up.sent.t", l);
        EXPECT_TRUE(privacy.contains(QStringLiteral("https://"))) << privacy.toStdString();
        EXPECT_TRUE(offered.contains(QStringLiteral("https://"))) << offered.toStdString();
        EXPECT_TRUE(sent.contains(QStringLiteral("https://"))) << sent.toStdString();
        // The placeholder has to stay in the text, as the wording around it is free but the value
        // must have a place to go.
        EXPECT_TRUE(offered.contains(QStringLiteral("%1")));
        // The quotation marks are part of what is searched for: the text must show the identifying
        // string quoted, with the placeholder inside the quotes.
        EXPECT_TRUE(sent.contains(QStringLiteral("\"Velmora/%1\"")));
    }
}

// The keys whose texts are fixed elsewhere (the first column of the fixture);
// the wording checks below leave those texts as they are.
QSet<QString> givenKeys() {
    // An unreadable file is not reported here; it gives an empty set. The caller has to test for
    // that, as WrittenEntriesKeepTheAgreedTerms does.
    std::ifstream in(VL_FIXTURES "/catalogue_given.tsv", std::ios::binary);
    QSet<QString> keys;
    std::string line;
    while (std::getline(in, line)) {
        // Takes what stands before the first tab. A row with no tab is taken whole, because find
        // gives npos and substr then runs to the end.
        if (!line.empty()) keys.insert(QString::fromStdString(line.substr(0, line.find('\t'))));
    }
    return keys;
}

// The option makes \b and \w follow Unicode, so accented Vietnamese letters count as parts of
// words. Without it \b would see a word edge beside such a letter, and a pattern like \bCPU\b
// could match in the wrong place. Whether a pattern is valid is not checked here.
QRegularExpression termPattern(const char* pattern) {
    return QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::UseUnicodePropertiesOption);
}

// Wordings that were replaced by the agreed terms (the list beside the catalogue
// sources). Each row carries a text the pattern must catch, so a pattern that
// matches nothing cannot pass unnoticed.
struct Retired {
    // Chooses which of an entry's two texts the pattern is run on; the other text is not looked at
    // for this row.
    Lang lang;
    const char* pattern;
    const char* caught;
    // Printed in the failure message and not compared with anything, so it may list several
    // wordings or hold a remark.
    const char* use;
};
// Case matters unless a pattern starts with (?i), and some rows depend on that: "trang cài đặt" is
// caught while "trang Cài đặt" passes, and \btrim\b leaves TRIM alone. A pattern between ^ and $
// catches a text that is nothing but that wording, so "Cắm điện" fails while a longer sentence
// containing it does not.
const Retired kRetired[] = {
    {Lang::Vi, "(?i)thu gọn (bộ nhớ|lần)|đang thu gọn", "Thu gọn bộ nhớ", "giải phóng bộ nhớ"},
    {Lang::Vi, "(?i)cấu hình", "Cấu hình", "Cài đặt"},
    {Lang::Vi, "(?i)hỏi (bản mới|trang)", "chương trình hỏi bản mới", "kiểm tra bản mới"},
    {Lang::Vi, "(?i)đường gạch", "với đường gạch ở mức cho phép", "đường nét đứt"},
    {Lang::Vi, "(?i)nháy mắt", "trong nháy mắt", "toàn cảnh"},
    {Lang::Vi, "Disk Utility", "trên macOS do Disk Utility", "Tiện ích Ổ đĩa"},
    {Lang::Vi, "^Để biết$", "Để biết", "Thông tin"},
    {Lang::Vi, "^Cắm điện$", "Cắm điện", "Đang cắm điện (a state, not a command)"},
    {Lang::Vi, "(?i)khá ồn|^yên$", "Khá ồn", "yên tĩnh, bình thường, ồn, rất ồn"},
    {Lang::Vi, "(?i)giảm tải bộ xử lý", "Giảm tải bộ xử lý", "giới hạn tốc độ bộ xử lý"},
    {Lang::Vi, "khoẻ", "sức khoẻ pin", "sức khỏe"},
    {Lang::Vi, "trang cài đặt", "Mở trang cài đặt", "trang Cài đặt"},
    {Lang::Vi, "\\bCPU\\b", "Nhiệt độ CPU", "bộ xử lý"},
    {Lang::En, "\\bCPU\\b", "CPU temperature", "processor"},
    {Lang::Vi, "\\btrim\\b", "dọn vùng trống của SSD (trim)", "lệnh TRIM"},
    {Lang::En, "\\btrim\\b", "clears an SSD (trim)", "TRIM"},
    {Lang::En, "(?i)heaviest", "Heaviest apps", "top apps"},
    {Lang::En, "(?i)running lightly", "The computer is running lightly.", "running smoothly"},
    {Lang::En, "(?i)\\bunfold", "to fold or unfold the list", "collapse or expand"},
    {Lang::En, "(?i)\\bwearing\\b", "Battery is wearing", "worn"},
    {Lang::En, "(?i)after the five aggregates", "readings after the five aggregates", "by"},
    {Lang::En, "(?i)edge of the window", "until the next edge of the window", "the window next starts or ends"},
    {Lang::En, "(?i)maker|web site", "the maker's web site", "the developer's website"},
    {Lang::En, "(?i)over-heat", "Over-heat", "overheating"},
    {Lang::En, "(?i)\\bnotices?\\b", "Notices and meditation", "notifications"},
    {Lang::En, "(?i)system drive", "System drive nearly full", "system disk"},
    {Lang::En, "(?i)bad reply", "Bad reply", "unexpected reply"},
    {Lang::En, "Open settings|the settings page", "Open settings", "Open Settings, the Settings page"},
    {Lang::En, "(?i)release notes", "Release notes", "What changes"},
    {Lang::En, "(?i)processor limit", "Lower the processor limit", "limit the processor speed"},
    // The middle alert level has one name in each language.
    {Lang::Vi, "(?i)(cần|đáng) để ý", "vàng là cần để ý", "cần xem, đáng xem"},
    {Lang::En, "(?i)(worth|needs) watching|needs a look", "yellow worth watching", "worth a look"},
    {Lang::En, "(?i)\\breply\\b", "Unexpected reply", "response"},
    {Lang::En, "(?i)allowance", "a dashed line at its allowance", "limit"},
    {Lang::En, "(?i)battery trace", "Battery trace", "charge chart"},
    {Lang::Vi, "(?i)trong lúc thiền", "Trong lúc thiền, máy quá nóng", "khi đang ở chế độ thiền"},
    {Lang::En, "(?i)during meditation", "During meditation the computer got too hot", "while meditation mode is on"},
    {Lang::Vi, "lần chạy này", "lần chạy này sẽ không ghi vào đó", "lần này"},
    {Lang::En, "(?i)this run\\b", "this run will not write to it", "this time"},
    {Lang::Vi, "(?i)dựng lại", "các trang được dựng lại ngay", "chuyển sang"},
    {Lang::En, "(?i)\\brebuilt\\b", "the pages are rebuilt at once", "switch to"},
};

// Terms that must come in pairs: a written entry that uses one in Vietnamese
// says the other in English, and, where `both`, the other way round.
struct SameTerm {
    // Both terms are searched for as plain substrings, not as whole words or patterns.
    const char* vi;
    const char* en;
    // When false, the English term may stand alone. "free" or "live" can appear in an English text
    // whose Vietnamese side lacks the paired term, but the Vietnamese term still requires the
    // English one.
    bool both;
    // Applies to both languages of the row. The case-sensitive rows treat a capitalised name as a
    // term of its own: "Cài đặt" requires "Settings", while a lower-case "cài đặt" requires
    // nothing.
    Qt::CaseSensitivity cs;
};
// Some English terms are stems, so that one row covers several forms: "hibernat" is found in both
// hibernate and hibernation, and "calibrat" in calibrate and calibration.
const SameTerm kSameTerms[] = {
    {"bộ xử lý", "processor", true, Qt::CaseInsensitive},
    {"ổ hệ thống", "system disk", true, Qt::CaseInsensitive},
    {"ngủ đông", "hibernat", true, Qt::CaseInsensitive},
    {"thông báo", "notification", true, Qt::CaseInsensitive},
    {"cảnh báo", "alert", true, Qt::CaseInsensitive},
    {"nhà phát triển", "developer", true, Qt::CaseInsensitive},
    {"chống phân mảnh", "defragment", true, Qt::CaseInsensitive},
    {"micro", "microphone", true, Qt::CaseInsensitive},
    {"ngưỡng nóng", "heat threshold", true, Qt::CaseInsensitive},
    {"Tiện ích Ổ đĩa", "Disk Utility", true, Qt::CaseSensitive},
    {"Cài đặt", "Settings", true, Qt::CaseSensitive},
    {"giải phóng", "free", false, Qt::CaseInsensitive},
    {"hiệu chỉnh", "calibrat", false, Qt::CaseInsensitive},
    {"nghe trực tiếp", "live", false, Qt::CaseInsensitive},
};

// Tests the patterns themselves, without the catalogue. The test below passes when nothing
// matches, so a mistyped pattern would look like success there; here each one must match its own
// sample.
TEST_F(TextsTest, RetiredWordingsCatchTheirOldTexts) {
    for (const Retired& r : kRetired) {
        const QRegularExpression re = termPattern(r.pattern);
        // An invalid expression matches nothing, so it would satisfy the checks on the catalogue.
        // Asserting first also gives a clearer failure than a sample that was not caught.
        ASSERT_TRUE(re.isValid()) << r.pattern;
        EXPECT_TRUE(re.match(QString::fromUtf8(r.caught)).hasMatch()) << r.pattern;
    }
}

// Runs over the entries whose wording is not fixed by the fixture, and makes two kinds of check on
// each: no retired wording in either language, and paired terms present on both sides.
TEST_F(TextsTest, WrittenEntriesKeepTheAgreedTerms) {
    const QSet<QString> given = givenKeys();
    // With an empty set no entry would be skipped below, and the fixed texts would be judged by
    // rules that are not meant for them.
    ASSERT_FALSE(given.isEmpty()) << "fixture missing";
    // Compiled once, before the loop over the entries. The vector has the same order as kRetired,
    // so patterns[i] belongs to kRetired[i], and the loop below relies on that.
    std::vector<QRegularExpression> patterns;
    for (const Retired& r : kRetired) patterns.push_back(termPattern(r.pattern));

    const QHash<QString, TextEntry>& table = textTable();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        if (given.contains(it.key())) continue;
        const std::string key = it.key().toStdString();
        const QString vi = QString::fromUtf8(it->vi);
        const QString en = QString::fromUtf8(it->en);
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            // A row for one language must not be run on the other: the same letters can be retired
            // in one and proper in the other.
            const QString& text = kRetired[i].lang == Lang::Vi ? vi : en;
            EXPECT_FALSE(patterns[i].match(text).hasMatch())
                << key << ": \"" << text.toStdString() << "\" uses a retired wording; say "
                << kRetired[i].use;
        }
        // For the "processor" row, an English text with the word but no "bộ xử lý" beside it fails
        // at the second check. For the "free" row the same situation passes, because `both` is
        // false.
        for (const SameTerm& s : kSameTerms) {
            const bool inVi = vi.contains(QString::fromUtf8(s.vi), s.cs);
            const bool inEn = en.contains(QString::fromUtf8(s.en), s.cs);
            if (inVi) {
                EXPECT_TRUE(inEn) << key << ": \"" << s.vi << "\" in Vietnamese, no \"" << s.en << "\" in English";
            }
            // An entry that has the term in neither language passes both checks; the rule is about
            // agreement, not about the term being present.
            if (s.both && inEn) {
                EXPECT_TRUE(inVi) << key << ": \"" << s.en << "\" in English, no \"" << s.vi << "\" in Vietnamese";
            }
        }
    }
}

// This build never checks for updates: the privacy line says what the
// updates page says.
TEST_F(TextsTest, PrivacyLineMatchesTheUpdatesPage) {
    // One phrase for each language, searched for in two entries. Rewording one of the entries
    // means rewording the other and the phrase here. The search is case-sensitive, so the phrase
    // has to stand in mid-sentence form in both.
    const struct {
        Lang lang;
        const char* phrase;
    } cases[] = {{Lang::Vi, "không gửi yêu cầu mạng nào"}, {Lang::En, "makes no network request"}};
    for (const auto& c : cases) {
        EXPECT_TRUE(tFor("up.off.s", c.lang).contains(QString::fromUtf8(c.phrase)));
        EXPECT_TRUE(tFor("cfg.privacy", c.lang).contains(QString::fromUtf8(c.phrase)))
            << tFor("cfg.privacy", c.lang).toStdString();
    }
}

// Checks the form of each entry and not its meaning, so a new entry is covered as soon as it is in
// the table.
TEST_F(TextsTest, EveryEntryHasBothTextsWithTheSamePlaceholders) {
    const QHash<QString, TextEntry>& table = textTable();
    const QStringList allowed = {QStringLiteral("%1"), QStringLiteral("%2"), QStringLiteral("%3")};
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        const std::string key = it.key().toStdString();
        // Tested before the conversion, because fromUtf8 turns a null pointer into an empty string
        // and the failure would then read as a blank text.
        ASSERT_NE(it->vi, nullptr) << key;
        ASSERT_NE(it->en, nullptr) << key;
        const QString vi = QString::fromUtf8(it->vi);
        const QString en = QString::fromUtf8(it->en);
        // The one entry allowed to be blank, and it must be blank in both languages. The continue
        // keeps it away from the checks below, which demand some visible text.
        if (it.key() == QLatin1String("cal.abort.0")) {
            EXPECT_TRUE(vi.isEmpty() && en.isEmpty());
            continue;
        }
        // Trimmed first, so a text made only of spaces or line feeds counts as blank.
        EXPECT_FALSE(vi.trimmed().isEmpty()) << key;
        EXPECT_FALSE(en.trimmed().isEmpty()) << key;
        // fromUtf8 puts this character where the bytes are not valid UTF-8, so finding it means
        // the Vietnamese text was saved in a wrong or broken encoding.
        EXPECT_FALSE(vi.contains(QChar::ReplacementCharacter)) << key;
        // Compares sorted sets, so the languages may use the values in a different order or repeat
        // one: "%1 of %2" and "%2: %1" agree. A placeholder found on just one side fails, as its
        // value would be lost in the other language.
        EXPECT_EQ(placeholders(vi), placeholders(en)) << key;
        // Looking at the Vietnamese side is enough, since the line above already requires the
        // English set to be equal.
        for (const QString& p : placeholders(vi)) EXPECT_TRUE(allowed.contains(p)) << key;
        // A "%2" without "%1" would be filled out of order by arg().
        if (vi.contains(QStringLiteral("%2"))) {
            // QString::arg fills the lowest-numbered placeholder left. In a text with just "%2",
            // the first value would go there, although it was meant for %1.
            EXPECT_TRUE(vi.contains(QStringLiteral("%1"))) << key;
        }
        if (vi.contains(QStringLiteral("%3"))) {
            // With the check above this leaves four possible sets: none, %1, %1 and %2, or all
            // three.
            EXPECT_TRUE(vi.contains(QStringLiteral("%2"))) << key;
        }
    }
}

// Goes from Vietnamese to English, to a value outside the enumeration, and back, so a lookup that
// kept the language of its first call would fail.
TEST_F(TextsTest, LookupFollowsTheCurrentLanguage) {
    // Holds because of SetUp, whatever the system language is.
    EXPECT_EQ(lang(), Lang::Vi);
    EXPECT_EQ(T("chart.now"), QStringLiteral("bây giờ"));
    setLang(Lang::En);
    EXPECT_EQ(lang(), Lang::En);
    EXPECT_EQ(T("chart.now"), QStringLiteral("now"));
    // Any value other than Vietnamese reads as English.
    setLang(static_cast<Lang>(2));
    EXPECT_EQ(T("chart.now"), QStringLiteral("now"));
    // Numbers take the same fallback as texts: for the unknown value the decimal mark is a point,
    // not the Vietnamese comma.
    EXPECT_EQ(num(0.5, 1), QStringLiteral("0.5"));
    setLang(Lang::Vi);
    EXPECT_EQ(T("chart.now"), QStringLiteral("bây giờ"));
}

// The two lookups treat a missing key differently. T hands back the key, so something readable is
// still shown, while tFor hands back a null string, which a caller can test for.
TEST_F(TextsTest, MissingKeysAndTheEmptyEntry) {
    EXPECT_EQ(T("no.such.key"), QStringLiteral("no.such.key"));
    EXPECT_EQ(T("tip.nothing.title"), QStringLiteral("tip.nothing.title"));
    EXPECT_FALSE(hasKey("no.such.key"));
    // isNull and not isEmpty: an entry that exists but is blank is empty too, so only null tells
    // that the key is missing.
    EXPECT_TRUE(tFor("no.such.key", Lang::Vi).isNull());
    EXPECT_TRUE(tFor("no.such.key", Lang::En).isNull());
    // Keys are case-sensitive.
    EXPECT_FALSE(hasKey("CHART.NOW"));

    // The key exists though both its texts are blank. T must therefore return the blank text and
    // not fall back to the key, which it would do if it took "empty" to mean "missing".
    EXPECT_TRUE(hasKey("cal.abort.0"));
    for (Lang l : {Lang::Vi, Lang::En}) {
        setLang(l);
        EXPECT_TRUE(T("cal.abort.0").isEmpty());
        EXPECT_NE(T("cal.abort.0"), QStringLiteral("cal.abort.0"));
    }
}

// Sets the current language to the opposite of the one asked for each time, so that a tFor which
// used the current language would return the wrong text.
TEST_F(TextsTest, TForIgnoresTheCurrentLanguage) {
    setLang(Lang::En);
    EXPECT_EQ(tFor("chart.now", Lang::Vi), QStringLiteral("bây giờ"));
    setLang(Lang::Vi);
    EXPECT_EQ(tFor("chart.now", Lang::En), QStringLiteral("now"));
    // The current language is Vietnamese at this point, so the English result comes from the
    // argument alone, even for a value outside the enumeration.
    EXPECT_EQ(tFor("chart.now", static_cast<Lang>(7)), QStringLiteral("now"));
}

TEST_F(TextsTest, KeysWithPrefix) {
    const std::vector<QString> nav = keysWithPrefix("nav.");
    // Compared as sets, so the test does not depend on the order in which the keys come back.
    const QSet<QString> got(nav.begin(), nav.end());
    const QSet<QString> want = {"nav.overview", "nav.machine", "nav.battery", "nav.noise",
                                "nav.care",     "nav.alerts",  "nav.settings", "nav.update"};
    // Counts the vector and not the set: a key returned twice would vanish in the set but make
    // this 9.
    EXPECT_EQ(nav.size(), 8u);
    EXPECT_EQ(got, want);
    EXPECT_TRUE(keysWithPrefix("NAV.").empty());
    EXPECT_TRUE(keysWithPrefix("zzz").empty());
    // Each key starts with the empty prefix, so this returns the whole catalogue and must equal
    // the total checked in the first test.
    EXPECT_EQ(keysWithPrefix("").size(), 698u);
    // "noise." must not pick up keys that merely contain it.
    for (const QString& k : keysWithPrefix("noise.")) EXPECT_TRUE(k.startsWith("noise.")) << k.toStdString();
    // The count guards against keys being left out, which the loop above cannot see. The 14 noise
    // pairs among the tips give 28 keys such as tip.noise.mic.title; a search anywhere in the key
    // would add them and return 102.
    EXPECT_EQ(keysWithPrefix("noise.").size(), 74u);
}

// Vietnamese and English swap the roles of point and comma, so a number formatted in the wrong
// language reads as a different value: "1.234" is over a thousand in one and just over one in the
// other.
TEST_F(TextsTest, NumbersFollowTheLanguage) {
    struct Case {
        double value;
        int decimals;
        const char* vi;
        const char* en;
    };
    // The rows cover grouping once and twice, a leading zero that must stay, a number too short to
    // group, a negative value, no decimals at all, and rounding: 1234567.891 with two decimals
    // ends in 89.
    const Case cases[] = {
        {1234.5, 1, "1.234,5", "1,234.5"},
        {0.3, 1, "0,3", "0.3"},
        {12345.0, 0, "12.345", "12,345"},
        {61.0, 0, "61", "61"},
        {-2.25, 2, "-2,25", "-2.25"},
        {1234567.891, 2, "1.234.567,89", "1,234,567.89"},
    };
    for (const Case& c : cases) {
        // The language is switched for each row, so a formatter that held on to its first
        // separators would fail on the first row.
        setLang(Lang::Vi);
        EXPECT_EQ(num(c.value, c.decimals), QString::fromUtf8(c.vi)) << c.value;
        setLang(Lang::En);
        EXPECT_EQ(num(c.value, c.decimals), QString::fromUtf8(c.en)) << c.value;
    }
}

// The system locale is read once per process, so each case runs in a fresh one.
TEST(TextsSystemLang, FollowsTheSystemLocaleLanguage) {
    // In this style the test program is started anew for each child. A plain fork would copy the
    // parent's memory, with any locale already read there, and the variables set below would come
    // too late.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* locale;
        Lang want;
    };
    // The language part decides and not the country, so fr_VN gives English. Each locale that is
    // not Vietnamese, "C" included, gives English.
    const Case cases[] = {
        {"vi_VN.UTF-8", Lang::Vi}, {"vi", Lang::Vi},    {"en_US.UTF-8", Lang::En},
        {"de_DE.UTF-8", Lang::En}, {"fr_VN", Lang::En}, {"C", Lang::En},
    };
    for (const Case& c : cases) {
        // The variables are set inside the child, before its first systemLang call, so they leave
        // this process and the other rows untouched. The child reports through its exit code, 0
        // for a match and 1 otherwise, and _Exit ends it at once without running exit handlers or
        // static destructors.
        EXPECT_EXIT(
            {
                setenv("LC_ALL", c.locale, 1);
                setenv("LC_NUMERIC", c.locale, 1);
                setenv("LANG", c.locale, 1);
                std::_Exit(systemLang() == c.want ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.locale;
    }
}

// Many threads making the first lookup of a fresh process all see one catalogue.
TEST(TextsFirstBuild, ConcurrentFirstLookupsBuildOneCatalogue) {
    // The earlier tests may already have built the catalogue in this process. A newly started
    // child has not, so the lookups below really are its first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threads wait on `go` so that their first lookups overlap as much as possible. Started
    // one by one without it, the first could finish the build before the last began. All failures
    // are counted in `bad` and reported as exit code 1, since the parent sees the child's exit
    // code and not its variables.
    EXPECT_EXIT(
        {
            std::atomic<bool> go{false};
            std::atomic<int> bad{0};
            std::vector<const void*> tables(8, nullptr);
            std::vector<std::thread> threads;
            for (int i = 0; i < 8; ++i) {
                // `i` is captured by value because the loop changes it while threads are starting.
                // The rest is captured by reference, which holds because all threads are joined
                // before those variables go away.
                threads.emplace_back([&, i] {
                    while (!go.load()) std::this_thread::yield();
                    // Checks the content too: a thread that saw the table half built could miss
                    // the key and get a null string.
                    if (tFor("chart.now", Lang::En) != QLatin1String("now")) ++bad;
                    // Each thread writes its own element, and the vector already has its full
                    // size, so no lock is needed. The elements are read only after the joins.
                    tables[i] = &textTable();
                });
            }
            go = true;
            for (std::thread& t : threads) t.join();
            for (const void* p : tables) {
                // Compares addresses, not contents: two equal tables built side by side would
                // still differ here.
                if (p != tables[0]) ++bad;
            }
            if (textTable().size() != 698) ++bad;
            std::_Exit(bad.load() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vl
