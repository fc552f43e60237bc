// The patients pages' script library run in a plain script engine: decoding
// of the gateway's answers, error and field texts, the identity filter, dates,
// relative times, workspace codes and the invitation with its polling.
#include <QFile>
#include <QJSEngine>

#include <gtest/gtest.h>

namespace {

class PatientsScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile file(QStringLiteral(":/qml_ui/patients/registry.js"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString source = QString::fromUtf8(file.readAll());
        source.remove(QStringLiteral(".pragma library")); // a QML directive, not script
        const QJSValue loaded = engine.evaluate(source);
        ASSERT_FALSE(loaded.isError()) << loaded.toString().toStdString();
        // English texts as the translation table has them; a missing key gives "".
        engine.evaluate(R"js(
            var texts = {
                hk_err_sunucu_hatasi: "Server failed.", hk_err_ag_hatasi: "No network.", hk_err_zorunlu: "Required.",
                hk_alan_adi: "First name", form_eksik_ozet: "Missing/invalid: %1", hk_tanikod_leg: "Lower extremity",
                hk_az_once: "just now", hk_dk_once: "%1 min ago", hk_saat_once: "%1 h ago", hk_dun: "yesterday",
                hk_gun_once: "%1 days ago", hk_davet_kuyrukta: "queued", hk_davet_kayit: "sign-up sent",
                hk_davet_giris: "sign-in sent", hk_davet_bekle_sn: "wait %1 s", hk_davet_bekle_dk: "wait a minute",
                hk_davet_teslim_edilemedi: "not delivered (%1)"
            }
            function t(key) { return texts[key] || "" }
        )js");
    }

    QString eval(const QString& script)
    {
        const QJSValue value = engine.evaluate(script);
        return value.isError() ? QStringLiteral("error: ") + value.toString() : value.toString();
    }

    QJSEngine engine;
};

TEST_F(PatientsScript, ErrorAndFieldTexts)
{
    const std::pair<const char*, const char*> cases[] = {
        {"hataMetni(null, t)", ""},
        {"hataMetni({kod: 'ag_hatasi'}, t)", "No network."},
        {"hataMetni({kod: 'bilinmeyen_kod'}, t)", "Server failed."},
        {"hataMetni({kod: ''}, t)", "Server failed."},
        {"JSON.stringify(alanHatalari([{alan: 'adi', kod: 'x'}, {alan: 'adi', kod: 'zorunlu'}, {alan: "
         "'soyadi', kod: 'y'}], t))",
            R"({"adi":"Required.","soyadi":"Server failed."})"},
        {"hataOzeti({adi: 'x', soyadi: 'y', _: 'z', dogum_haftasi: ''}, t)",
            "Missing/invalid: First name, soyadi"},
        {"hataOzeti({_: 'only the form'}, t)", ""},
        {"taniAdi('leg', 'Bacak', t) + '|' + taniAdi('x', 'Given', t) + '|' + taniAdi('code', '', t)",
            "Lower extremity|Given|code"},
        {"doktorAdi({unvan: 'Dr.', ad: 'Ali', soyad: ''}) + '|' + doktorAdi(null)", "Dr. Ali|"},
    };
    for (const auto& [script, expected] : cases)
        EXPECT_EQ(eval(QString::fromUtf8(script)), QString::fromUtf8(expected)) << script;
}

TEST_F(PatientsScript, IdentityItemsNeverBlock)
{
    EXPECT_EQ(
        eval("JSON.stringify(eksikFiltre([{alan: '', kod: 'adres'}, {alan: '', kod: 'tc'}, {alan: 'tc_no'},"
             " {kod: 'codice_fiscale'}, {alan: 'dogum'}]))"),
        R"([{"alan":"","kod":"adres"},{"alan":"dogum"}])");
    EXPECT_EQ(
        eval(
            "engelleyiciVar([{alan: 'kimlik_no', seviye: 'engelleyici'}, {alan: 'adres', seviye: 'uyari'}])"),
        "false");
    EXPECT_EQ(eval("engelleyiciVar([{alan: 'dogum', seviye: 'engelleyici'}])"), "true");
    EXPECT_EQ(eval("JSON.stringify(eksikFiltre(null))"), "[]");
}

TEST_F(PatientsScript, PhoneNumbersGoThroughTheRegistryWhenItCanNormalise)
{
    engine.evaluate(R"js(
        var normalising = { normalizePhone: function(text, prefix) { return prefix + "|" + text } }
    )js");
    const std::pair<const char*, const char*> cases[] = {
        {"telefonNormal(normalising, '532 1', '+90')", "+90|532 1"},
        {"telefonNormal({}, '532 1', '+90')", "532 1"},
        {"telefonNormal({normalizePhone: 'not a function'}, '532 1', '+90')", "532 1"},
        {"telefonNormal(null, '532 1', '+90')", "532 1"},
    };
    for (const auto& [script, expected] : cases)
        EXPECT_EQ(eval(QString::fromUtf8(script)), QString::fromUtf8(expected)) << script;
}

TEST_F(PatientsScript, DatesAndRelativeTimes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"tarihIso('5.3.2024')", "2024-03-05"},
        {"tarihIso(' 2024-3-5 ')", "2024-03-05"},
        {"tarihIso('31/02/2024')", "2024-02-31"},
        {"tarihIso('05-03-2024')", ""},
        {"tarihGoster('2024-03-05T10:00:00Z', 'IT')", "05/03/2024"},
        {"tarihGoster('2024-03-05', 'EN')", "2024-03-05"},
        {"tarihGoster('2024-03-05', 'TR')", "05.03.2024"},
        {"tarihGoster('not a date', 'TR')", "not a date"},
        {"ozetSure('2026-03-15T12:00:00Z', t, Date.parse('2026-03-15T12:00:20Z'))", "just now"},
        {"ozetSure('2026-03-15T12:00:00Z', t, Date.parse('2026-03-15T12:42:00Z'))", "42 min ago"},
        {"ozetSure('2026-03-15T12:00:00Z', t, Date.parse('2026-03-15T17:10:00Z'))", "5 h ago"},
        {"ozetSure('2026-03-15T12:00:00Z', t, Date.parse('2026-03-16T13:00:00Z'))", "yesterday"},
        {"ozetSure('2026-03-15T12:00:00Z', t, Date.parse('2026-03-19T12:00:00Z'))", "4 days ago"},
        {"ozetSure('2026-03-15T12:00:00Z', t, Date.parse('2026-03-30T12:00:00Z'))", "15.03.2026"},
        {"ozetSure('2026-03-20T12:00:00Z', t, Date.parse('2026-03-15T12:00:00Z'))", "20.03.2026"}, // ahead
        {"wsKod('Head Socket Design') + '|' + wsKod('  Foot & Ankle: 3D!  ')",
            "head_socket_design|foot_ankle_3d"},
        {"wsKod('a'.repeat(40)).length", "32"},
        {"wsAd('afo') + '|' + wsAd('unknown')", "AFO|"},
    };
    for (const auto& [script, expected] : cases)
        EXPECT_EQ(eval(QString::fromUtf8(script)), QString::fromUtf8(expected)) << script;
}

// A registry stand-in that answers from a list of scripted replies, and a timer that runs at once.
TEST_F(PatientsScript, InvitationPollsUntilAnOutcomeOrFiveTimes)
{
    eval(R"(
        function fakeRegistry(replies) {
            return { calls: [], call: function(rpc, params, cb) {
                this.calls.push(rpc)
                var r = replies[rpc].length > 1 ? replies[rpc].shift() : replies[rpc][0]
                cb(r.ok, JSON.stringify({ v: r.v === undefined ? null : r.v }), JSON.stringify(r.err || {}))
            } }
        }
        function invite(replies, withTimer) {
            var out = []
            var reg = fakeRegistry(replies)
            var delays = []
            davetGonder(reg, "d1", t, function(state, text) { out.push(state + ":" + text) },
                        withTimer ? function(fn, ms) { delays.push(ms); fn() } : undefined)
            return out.join(",") + " after " + (reg.calls.length - 1) + " polls " + delays.join("/")
        }
        var sent = [{ ok: true, v: { ok: true, yontem: "kayit" } }]
        var pending = { ok: true, v: { durum: "bekliyor" } }
    )");
    EXPECT_EQ(
        eval("invite({ ops_doktor_davet_gonder_v1: sent, ops_doktor_davet_sonucu_v1: [pending] }, true)"),
        "bekliyor:queued after 5 polls 1200/1500/1500/1500/1500");
    EXPECT_EQ(eval("invite({ ops_doktor_davet_gonder_v1: sent, ops_doktor_davet_sonucu_v1: [pending,"
                   " { ok: true, v: { durum: 'gonderildi' } }] }, true)"),
        "gonderildi:sign-up sent after 2 polls 1200/1500");
    EXPECT_EQ(eval("invite({ ops_doktor_davet_gonder_v1: sent, ops_doktor_davet_sonucu_v1: [{ ok: true, v:"
                   " { durum: 'hata', http: 429, mesaj: 'For security purposes, you can only request this "
                   "after 41 seconds.' } }] }, true)"),
        "hata:wait 41 s after 1 polls 1200");
    EXPECT_EQ(eval("invite({ ops_doktor_davet_gonder_v1: sent, ops_doktor_davet_sonucu_v1: [{ ok: true, v:"
                   " { durum: 'hata', http: 500 } }] }, true)"),
        "hata:not delivered (500) after 1 polls 1200");
    EXPECT_EQ(eval("invite({ ops_doktor_davet_gonder_v1: sent }, false)"), "bekliyor:queued after 0 polls ");
    EXPECT_EQ(eval("invite({ ops_doktor_davet_gonder_v1: [{ ok: true, v: { ok: false, hatalar: [{ alan: "
                   "'eposta', kod: 'zorunlu' }] } }] }, true)"),
        "hata:Required. after 0 polls ");
    EXPECT_EQ(
        eval("invite({ ops_doktor_davet_gonder_v1: [{ ok: false, err: { kod: 'ag_hatasi' } }] }, true)"),
        "hata:No network. after 0 polls ");
}

TEST_F(PatientsScript, AnswersThatDoNotParseDecodeToTheFallback)
{
    eval(R"(
        var got = ""
        var reg = { call: function(rpc, params, cb) { cb(true, "not json", "{") },
                    fetchRest: function(path, cb) { cb(true, '{"v":[1]}', '{}') } }
        call(reg, "ops_x", null, function(ok, data, err) { got += ok + " " + data + " " + JSON.stringify(err) })
        rest(reg, "t?select=*", function(ok, data, err) { got += " | " + JSON.stringify(data) })
        call(null, "ops_x", {}, function(ok, data, err) { got += " | " + ok + " " + err.kod })
    )");
    EXPECT_EQ(eval("got"), "true null {} | [1] | false sunucu_hatasi");
}

} // namespace
