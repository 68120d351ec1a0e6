// SPDX-License-Identifier: GPL-3.0-or-later
// Le lanceur d'enfants : chaque façon de finir devient le bon résultat et une phrase qui nomme
// le fichier ; les limites arrêtent un enfant qui boucle, dort ou répond sans fin.
#include "enfant.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <csignal>

using namespace kesmar::enfant;

namespace {

// Starts real child processes, nearly all of them /bin/sh scripts, and checks the Resultat that
// Executer hands back once the child has ended or been stopped. A test sets the limits or options
// it needs on the Enfant before calling Executer, since that call blocks until the end. It then
// compares the issue, the captured output and the message. Expected sentences mostly come from the
// child's own messageArret or messageAnnule with kFichier put in, so rewording them does not break
// the tests. limitesAbaissees starts no child: it checks how environment variables change the
// default limits.
const QString kFichier = QStringLiteral("/tmp/relevé « 1 ».ofx");

// The tests never delete what this returns: the parent they pass is a local QObject, which cleans
// up even when a failed QCOMPARE leaves the test early.
Enfant *script(const QString &texte, QObject *parent) {
    return new Enfant(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), texte}, kFichier, parent);
}

}  // namespace

// Lets Issue travel in a QVariant, which addColumn and QFETCH need. The macro has to stand at
// global scope, hence the full name outside the anonymous namespace.
Q_DECLARE_METATYPE(kesmar::enfant::Issue)

class TestEnfant : public QObject {
    Q_OBJECT
private slots:
    void fins_data();
    void fins();
    void progressionEtSignesDeVie();
    void enfantQuiDort();
    void annuler();
    void processeur();
    void reponseMalFormee();
    void nonLance();
    void outilOrdinaire_data();
    void outilOrdinaire();
    void limitesAbaissees_data();
    void limitesAbaissees();
};

void TestEnfant::fins_data() {
    QTest::addColumn<QString>("texte");
    QTest::addColumn<Issue>("issue");
    QTest::addColumn<QByteArray>("sortie");
    QTest::addColumn<QString>("message");  // vide : la phrase d'arrêt
    // The explicit length 3 keeps the zero byte: built from the literal alone, the QByteArray
    // would stop after "a".
    QTest::newRow("réponse") << "printf 'a\\0b'; echo 'bavardage' >&2" << Issue::Reussi << QByteArray("a\0b", 3) << "";
    // The shell reads '\'' as close quote, apostrophe, reopen quote. The expected message has lost
    // the "Refus : " mark, and the "x" already printed stays in the output.
    QTest::newRow("refus") << "printf 'x'; echo 'Refus : Ce n'\\''est pas un relevé « OFX ».' >&2; exit 1"
                           << Issue::Refus << QByteArray("x") << "Ce n'est pas un relevé « OFX ».";
    // Un code non nul sans refus marqué (un sanitizer, une assertion…) n'est pas un refus.
    QTest::newRow("code sans refus") << "echo 'ERROR: AddressSanitizer' >&2; exit 1" << Issue::Echec << QByteArray() << "";
    // $$ is the shell's own number, so the signal strikes the very process that was started. What
    // it printed before dying must still be returned.
    QTest::newRow("plantage") << "printf 'début'; kill -SEGV $$" << Issue::Signal << QByteArray("début") << "";
    QTest::newRow("abandon") << "kill -ABRT $$" << Issue::Signal << QByteArray() << "";
    // Same signal as the row above; the std::bad_alloc line on stderr is the sole difference that
    // turns Signal into Memoire.
    QTest::newRow("mémoire") << "echo 'terminate called after throwing an instance of std::bad_alloc' >&2; kill -ABRT $$"
                             << Issue::Memoire << QByteArray() << "";
    QTest::newRow("réponse sans fin") << "yes" << Issue::SortieTropLongue << QByteArray() << "";
}

void TestEnfant::fins() {
    QFETCH(QString, texte);
    QFETCH(Issue, issue);
    QFETCH(QByteArray, sortie);
    QFETCH(QString, message);
    QObject parent;
    Enfant *e = script(texte, &parent);
    // 1 << 20 is 1,048,576 bytes: "yes" passes it almost at once, while the other rows print a few
    // bytes at most.
    e->limites.sortieMaxOctets = 1 << 20;
    const Resultat r = e->Executer();
    QCOMPARE(r.issue, issue);
    QVERIFY(r.pid > 0);  // ce qu'il aurait laissé sous son numéro se retrouve
    // The length kept from an answer cut short is left open, so the empty value in that row is not
    // compared.
    if (issue != Issue::SortieTropLongue) QCOMPARE(r.sortie, sortie);
    if (issue == Issue::Reussi) {
        QVERIFY(r.message.isEmpty());
        QCOMPARE(r.erreurs, QStringList{QStringLiteral("bavardage")});
        return;
    }
    if (message.isEmpty()) {
        QCOMPARE(r.message, e->messageArret.arg(kFichier));
        // Not redundant: if messageArret had no %1, arg would return it unchanged and the
        // comparison above could still pass.
        QVERIFY(r.message.contains(kFichier));
    } else {
        QCOMPARE(r.message, message);
    }
    if (issue == Issue::Signal) QVERIFY(r.signal == SIGSEGV || r.signal == SIGABRT);
}

void TestEnfant::progressionEtSignesDeVie() {
    // Plus long que la veille, mais chaque ligne de progression la relance.
    QObject parent;
    Enfant *e = script(QStringLiteral("for p in 10 20 30 40 50 60; do echo \"Progression : $p %\" >&2; sleep 0.1; done; printf fini"),
                       &parent);
    // Six pauses of 100 ms make at least 600 ms in all, beyond the 400 ms allowed, yet each
    // silence lasts only about 100 ms.
    e->limites.sansProgresMs = 400;
    QSignalSpy spy(e, &Enfant::progression);
    const Resultat r = e->Executer();
    QCOMPARE(r.issue, Issue::Reussi);
    QCOMPARE(r.sortie, QByteArray("fini"));
    QCOMPARE(spy.size(), 6);
    QCOMPARE(spy.last().at(0).toInt(), 60);
    QVERIFY(r.erreurs.isEmpty());  // la progression n'est pas une erreur
}

void TestEnfant::enfantQuiDort() {
    QObject parent;
    // exec puts sleep in the shell's place under the same process number. Without it, stopping the
    // shell could leave a sleep running that still holds the pipes.
    Enfant *e = script(QStringLiteral("echo 'Progression : 5 %' >&2; exec sleep 60"), &parent);
    e->limites.sansProgresMs = 300;
    QElapsedTimer t;
    t.start();
    const Resultat r = e->Executer();
    QCOMPARE(r.issue, Issue::SansProgres);
    // Far above the 300 ms limit to spare slow machines, far below the 60 s that waiting for sleep
    // would take.
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(r.message, e->messageArret.arg(kFichier));
}

void TestEnfant::annuler() {
    QObject parent;
    Enfant *e = script(QStringLiteral("exec sleep 60"), &parent);
    // Armed before Executer because that call blocks; the timer can fire only if Executer keeps
    // processing events while it waits.
    QTimer::singleShot(100, e, &Enfant::Annuler);
    const Resultat r = e->Executer();
    QCOMPARE(r.issue, Issue::Annule);
    QCOMPARE(r.message, e->messageAnnule.arg(kFichier));
    QVERIFY(!e->enCours());
}

void TestEnfant::processeur() {
    // Une boucle qui donne signe de vie sans fin : seule la limite de processeur l'arrête.
    QObject parent;
    // The loop uses shell builtins, so the processor time is charged to the shell itself and not
    // spread over short-lived processes.
    Enfant *e = script(QStringLiteral("while :; do echo 'Progression : 1 %' >&2; done"), &parent);
    e->limites.cpuSecondes = 1;
    const Resultat r = e->Executer();
    QCOMPARE(r.issue, Issue::Processeur);
    QCOMPARE(r.signal, SIGXCPU);
    QCOMPARE(r.message, e->messageArret.arg(kFichier));
}

void TestEnfant::reponseMalFormee() {
    QObject parent;
    // The shell exits with 0, so Executer reports success although the text is cut. Judging the
    // content is the caller's part: RefuserReponse then turns this same Resultat into a failure.
    Enfant *e = script(QStringLiteral("printf 'KESMAR 1\\ncoupé'"), &parent);
    Resultat r = e->Executer();
    QVERIFY(r.reussi());
    e->RefuserReponse(r);
    QCOMPARE(r.issue, Issue::ReponseMalFormee);
    QVERIFY(!r.reussi());
    QCOMPARE(r.message, e->messageArret.arg(kFichier));
}

void TestEnfant::nonLance() {
    QObject parent;
    // On the stack, so parent must be declared first: e is destroyed before it, and parent does
    // not try to delete it.
    Enfant e(QStringLiteral("/nulle/part/kesmar-base"), {}, kFichier, &parent);
    const Resultat r = e.Executer();
    QCOMPARE(r.issue, Issue::NonLance);
    QVERIFY(r.message.contains(kFichier));
    QVERIFY(r.message.contains(QStringLiteral("/nulle/part/kesmar-base")));
}

void TestEnfant::outilOrdinaire_data() {
    QTest::addColumn<QString>("texte");
    QTest::addColumn<Issue>("issue");
    QTest::newRow("refus") << "echo 'Le fichier « x » existe déjà.' >&2; exit 1" << Issue::Refus;
    // Same text as the row above: only the code 7 instead of 1 changes the issue. The next row
    // keeps code 1 but has no text, and is no refusal either.
    QTest::newRow("autre code") << "echo 'Le fichier « x » existe déjà.' >&2; exit 7" << Issue::Echec;
    QTest::newRow("muet") << "exit 1" << Issue::Echec;
}

void TestEnfant::outilOrdinaire() {
    // Un outil en ligne de commande : sa dernière ligne d'erreur est sa phrase.
    QFETCH(QString, texte);
    QFETCH(Issue, issue);
    QObject parent;
    Enfant *e = script(texte, &parent);
    // With this off, no "Refus : " mark is needed; under the default, fins expects Echec for an
    // unmarked line with exit 1.
    e->refusMarques = false;
    const Resultat r = e->Executer();
    QCOMPARE(r.issue, issue);
    QCOMPARE(r.message, issue == Issue::Refus ? QStringLiteral("Le fichier « x » existe déjà.") : e->messageArret.arg(kFichier));
}

void TestEnfant::limitesAbaissees_data() {
    QTest::addColumn<QByteArray>("valeur");
    QTest::addColumn<int>("attendue");
    QTest::newRow("abaissée") << QByteArray("250") << 250;
    // The variables can lower a limit but not raise it; zero or an unreadable value leaves the
    // default of 30000 too.
    QTest::newRow("jamais relevée") << QByteArray("99999999") << 30000;
    QTest::newRow("nulle") << QByteArray("0") << 30000;
    QTest::newRow("pas un nombre") << QByteArray("vite") << 30000;
}

void TestEnfant::limitesAbaissees() {
    QFETCH(QByteArray, valeur);
    QFETCH(int, attendue);
    qputenv("KESMAR_ENFANT_SANS_PROGRES_MS", valeur);
    qputenv("KESMAR_ENFANT_CPU_S", valeur);
    const Limites l = Limites::ParDefaut();
    // Cleared before the comparisons, because a failing QCOMPARE returns at once and would leave
    // the values to the following tests.
    qunsetenv("KESMAR_ENFANT_SANS_PROGRES_MS");
    qunsetenv("KESMAR_ENFANT_CPU_S");
    QCOMPARE(l.sansProgresMs, attendue);
    // Both variables get the same value but the processor default is 600: "250" gives 250 for
    // both, "99999999" gives 30000 and 600.
    QCOMPARE(l.cpuSecondes, std::min(attendue, 600));
}

QTEST_GUILESS_MAIN(TestEnfant)
#include "tst_enfant.moc"
