// SPDX-License-Identifier: GPL-3.0-or-later
// Un seul programme par registre : le verrou du fichier, les commandes de l'outil qui écrivent
// refusées pendant que kesmar l'a ouvert, un second kesmar qui s'efface devant le premier.
#include "aide_outil.h"
#include "aide_tests.h"
#include "canal.h"
#include "verrou.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <csignal>
#include <optional>
#include <thread>

using namespace kesmar;
using namespace kesmar::test;

namespace {

const QString kProgramme = QStringLiteral(KESMAR_PROGRAMME);
const QString kOutil = QStringLiteral(KESMAR_OUTIL_BASE);

QByteArray octets(const QString &chemin) {
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// kesmar lancé pour de bon sur un fichier (plateforme offscreen).
struct Programme {
    QProcess p;
    explicit Programme(const QString &fichier) {
        p.setProgram(kProgramme);
        p.setArguments({fichier});
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start();
    }
    ~Programme() {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
};

}  // namespace

class TestVerrou : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void memeFichierUnSeul();
    void autreFichierLibre();
    void lienVersLeMemeFichier();
    void rendAuDestructeur();
    void commandesEcrivantesRefusees_data();
    void commandesEcrivantesRefusees();
    void commandesQuiLisent_data();
    void commandesQuiLisent();
    void canalMontreLaFenetre();
    void demandeAvantQueLePremierEcoute_data();
    void demandeAvantQueLePremierEcoute();
    void secondProgrammeRefuseTantQueLePremierTourne();

private:
    QTemporaryDir execution_;
};

void TestVerrou::initTestCase() {
    // Des verrous à part : rien de ce que la machine a ouvert n'y est.
    QVERIFY(execution_.isValid());
    QFile::setPermissions(execution_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(execution_.path()));
    // Le programme lancé retient son registre : dans ce dossier-ci, jamais chez l'utilisateur.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(execution_.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(execution_.path() + QStringLiteral("/donnees")));
    QCOMPARE(DossierVerrous(), execution_.path());
}

void TestVerrou::memeFichierUnSeul() {
    FichierTest f;
    VerrouRegistre a(f.chemin()), b(f.chemin());
    QCOMPARE(a.Prendre(), VerrouRegistre::Etat::Pris);
    QCOMPARE(b.Prendre(), VerrouRegistre::Etat::Programme);
    QVERIFY(a.pris());
    QVERIFY(!b.pris());
}

void TestVerrou::autreFichierLibre() {
    FichierTest f, g;
    VerrouRegistre a(f.chemin()), b(g.chemin());
    QCOMPARE(a.Prendre(), VerrouRegistre::Etat::Pris);
    QCOMPARE(b.Prendre(), VerrouRegistre::Etat::Pris);
}

void TestVerrou::lienVersLeMemeFichier() {
    // Un autre chemin vers le même fichier (lien, « ./ », « .. ») : le même verrou.
    FichierTest f;
    const QString lien = f.dossier() + QStringLiteral("/lien.db");
    QVERIFY(QFile::link(f.chemin(), lien));
    VerrouRegistre a(f.chemin()), b(lien), c(f.dossier() + QStringLiteral("/./../") +
                                              QFileInfo(f.dossier()).fileName() + QStringLiteral("/Transactions.db"));
    QCOMPARE(a.Prendre(), VerrouRegistre::Etat::Pris);
    QCOMPARE(b.Prendre(), VerrouRegistre::Etat::Programme);
    QCOMPARE(c.Prendre(), VerrouRegistre::Etat::Programme);
    // Un fichier qui n'existe pas encore a déjà sa clé : celle qu'il aura une fois créé.
    const QString futur = f.dossier() + QStringLiteral("/Nouveau.db");
    const QString cleAvant = NomVerrou(futur);
    CreerBase(futur);
    QCOMPARE(NomVerrou(futur), cleAvant);
}

void TestVerrou::rendAuDestructeur() {
    FichierTest f;
    {
        VerrouRegistre a(f.chemin());
        QCOMPARE(a.Prendre(), VerrouRegistre::Etat::Pris);
    }
    VerrouRegistre b(f.chemin());
    QCOMPARE(b.Prendre(), VerrouRegistre::Etat::Pris);
}

void TestVerrou::commandesEcrivantesRefusees_data() {
    QTest::addColumn<QStringList>("commande");  // « F » : le fichier tenu par kesmar
    const QString F = QStringLiteral("F");
    QTest::newRow("compte ajouter") << QStringList{"compte", "ajouter", F, "Épargne"};
    QTest::newRow("compte renommer") << QStringList{"compte", "renommer", F, "1", "Courant"};
    QTest::newRow("compte supprimer") << QStringList{"compte", "supprimer", F, "2"};
    QTest::newRow("categorie ajouter") << QStringList{"categorie", "ajouter", F, "Loisirs"};
    QTest::newRow("categorie renommer") << QStringList{"categorie", "renommer", F, "1", "Courses"};
    QTest::newRow("categorie supprimer") << QStringList{"categorie", "supprimer", F, "1"};
    QTest::newRow("verifier --reparer") << QStringList{"verifier", "--reparer", F};
    QTest::newRow("verifier F --reparer") << QStringList{"verifier", F, "--reparer"};
    QTest::newRow("restaurer sur lui") << QStringList{"restaurer", "COPIE", F};
    QTest::newRow("importer vers lui") << QStringList{"importer", "ANCIEN", F};
}

void TestVerrou::commandesEcrivantesRefusees() {
    QFETCH(QStringList, commande);
    FichierTest f, copie;
    f.compte(1, QStringLiteral("Chèques"));
    f.compte(2, QStringLiteral("Vide"));
    f.categorie(1, QStringLiteral("Épicerie"));
    f.sql(QStringLiteral("DROP INDEX idx_transactions_date"));  // de quoi réparer
    copie.compte(7, QStringLiteral("Autre"));
    commande.replaceInStrings(QRegularExpression(QStringLiteral("^F$")), f.chemin());
    commande.replaceInStrings(QRegularExpression(QStringLiteral("^COPIE$")), copie.chemin());
    commande.replaceInStrings(QRegularExpression(QStringLiteral("^ANCIEN$")),
                              QStringLiteral(KESMAR_FIXTURES) + QStringLiteral("/Transactions.mdb"));
    const QByteArray avant = octets(f.chemin());

    std::optional<VerrouRegistre> programme;
    programme.emplace(f.chemin());
    QCOMPARE(programme->Prendre(), VerrouRegistre::Etat::Pris);
    const Sortie s = lancer(commande);
    QCOMPARE(s.code, 1);
    QCOMPARE(s.err.trimmed(), QStringLiteral("« Transactions.db » est ouvert dans kesmar ; rien n'a été écrit."));
    QCOMPARE(octets(f.chemin()), avant);
    QVERIFY(!QFileInfo::exists(f.dossier() + QStringLiteral("/sauvegardes")));

    // Le programme fermé, la même commande passe (l'import refuse un fichier qui existe déjà,
    // mais il le dit lui-même, après le verrou).
    programme.reset();
    const Sortie apres = lancer(commande);
    QVERIFY2(!apres.err.contains(QStringLiteral("ouvert dans kesmar")), qPrintable(apres.err));
    if (commande[0] != QLatin1String("importer")) QCOMPARE(apres.code, 0);
}

void TestVerrou::commandesQuiLisent_data() {
    QTest::addColumn<QStringList>("commande");
    const QString F = QStringLiteral("F");
    QTest::newRow("comptes") << QStringList{"comptes", F};
    QTest::newRow("categories") << QStringList{"categories", F};
    QTest::newRow("verifier") << QStringList{"verifier", F};
    QTest::newRow("exporter") << QStringList{"exporter", F};
    QTest::newRow("sauvegarder") << QStringList{"sauvegarder", F};
}

void TestVerrou::commandesQuiLisent() {
    QFETCH(QStringList, commande);
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    commande.replaceInStrings(QRegularExpression(QStringLiteral("^F$")), f.chemin());
    VerrouRegistre programme(f.chemin());
    QCOMPARE(programme.Prendre(), VerrouRegistre::Etat::Pris);
    const Sortie s = lancer(commande);
    QCOMPARE(s.code, 0);
    QVERIFY(s.err.isEmpty());
}

void TestVerrou::canalMontreLaFenetre() {
    FichierTest f, autre;
    CanalProgramme canal(f.chemin());
    QVERIFY(canal.Ecouter());
    QSignalSpy montrer(&canal, &CanalProgramme::montrer);
    // La demande, bloquante, part d'un autre fil comme elle part d'un autre processus au second
    // démarrage ; la boucle du test répond.
    std::atomic<int> repondu{-1};
    std::jthread demandeur([&] { repondu = DemanderDeMontrer(f.chemin(), 5000) ? 1 : 0; });
    QTRY_COMPARE(montrer.count(), 1);
    QTRY_COMPARE(repondu.load(), 1);
    demandeur.join();
    // Personne n'écoute pour cet autre fichier ; une demande mal formée ne montre rien.
    QVERIFY(!DemanderDeMontrer(autre.chemin(), 200));
    QLocalSocket intrus;
    intrus.connectToServer(CheminCanal(f.chemin()));
    QVERIFY(intrus.waitForConnected(2000));
    intrus.write("effacer\n");
    QTRY_COMPARE(intrus.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(montrer.count(), 1);
}

void TestVerrou::demandeAvantQueLePremierEcoute_data() {
    QTest::addColumn<bool>("canalLaisse");
    QTest::newRow("aucun canal") << false;
    QTest::newRow("canal laissé par un programme tué") << true;
}

void TestVerrou::demandeAvantQueLePremierEcoute() {
    // Le premier prend son verrou, puis ouvre son canal : un second démarrage qui arrive entre
    // les deux doit quand même le trouver, et non conclure qu'il ne répond pas.
    QFETCH(bool, canalLaisse);
    FichierTest f;
    if (canalLaisse) {
        // Un canal lié mais sans écoute, comme celui d'un programme tué net : connexion refusée.
        const QByteArray chemin = QFile::encodeName(CheminCanal(f.chemin()));
        sockaddr_un adresse{};
        adresse.sun_family = AF_UNIX;
        QVERIFY(std::size_t(chemin.size()) < sizeof adresse.sun_path);
        std::memcpy(adresse.sun_path, chemin.constData(), std::size_t(chemin.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&adresse), sizeof adresse), 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(CheminCanal(f.chemin())));
    }
    CanalProgramme canal(f.chemin());
    QSignalSpy montrer(&canal, &CanalProgramme::montrer);
    std::atomic<int> repondu{-1};
    std::jthread demandeur([&] { repondu = DemanderDeMontrer(f.chemin(), 5000) ? 1 : 0; });
    // Le canal ouvert un moment après la demande.
    bool ecoute = false;
    QTimer::singleShot(300, &canal, [&] { ecoute = canal.Ecouter(); });
    QTRY_COMPARE_WITH_TIMEOUT(repondu.load(), 1, 10000);
    demandeur.join();
    QVERIFY(ecoute);
    QCOMPARE(montrer.count(), 1);
}

void TestVerrou::secondProgrammeRefuseTantQueLePremierTourne() {
    FichierTest f;
    f.compte(1, QStringLiteral("Chèques"));
    auto premier = std::make_unique<Programme>(f.chemin());
    QVERIFY(premier->p.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(VerrouTenuPar(f.chemin(), premier->p.processId()), 20000);

    // Un second kesmar sur le même fichier, par un autre chemin : il demande au premier de se
    // montrer et s'arrête aussitôt, sans boîte (une boîte le bloquerait ici).
    QProcess second;
    second.start(kProgramme, {f.dossier() + QStringLiteral("/../") + QFileInfo(f.dossier()).fileName() +
                              QStringLiteral("/Transactions.db")});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(premier->p.state(), QProcess::Running);

    // L'outil, processus à part, refuse d'écrire ; il lit toujours.
    QProcess outil;
    outil.start(kOutil, {QStringLiteral("compte"), QStringLiteral("ajouter"), f.chemin(), QStringLiteral("Épargne")});
    QVERIFY(outil.waitForFinished(10000));
    QCOMPARE(outil.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(outil.readAllStandardError()).trimmed(),
             QStringLiteral("« Transactions.db » est ouvert dans kesmar ; rien n'a été écrit."));
    QCOMPARE(f.nbLignes(QStringLiteral("Compte")), 1);
    outil.start(kOutil, {QStringLiteral("comptes"), f.chemin()});
    QVERIFY(outil.waitForFinished(10000));
    QCOMPARE(outil.exitCode(), 0);

    // Le premier tué net : son verrou ne bloque rien.
    ::kill(static_cast<pid_t>(premier->p.processId()), SIGKILL);
    QVERIFY(premier->p.waitForFinished(5000));
    outil.start(kOutil, {QStringLiteral("compte"), QStringLiteral("ajouter"), f.chemin(), QStringLiteral("Épargne")});
    QVERIFY(outil.waitForFinished(10000));
    QCOMPARE(outil.exitCode(), 0);
    QCOMPARE(f.nbLignes(QStringLiteral("Compte")), 2);
    premier = std::make_unique<Programme>(f.chemin());
    QTRY_VERIFY_WITH_TIMEOUT(VerrouTenuPar(f.chemin(), premier->p.processId()), 20000);
    QCOMPARE(premier->p.state(), QProcess::Running);
}

QTEST_MAIN(TestVerrou)
#include "tst_verrou.moc"
