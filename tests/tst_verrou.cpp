// SPDX-License-Identifier: GPL-3.0-or-later
// Un seul programme par registre : le verrou du fichier, les commandes de l'outil qui écrivent
// refusées pendant que kesmar l'a ouvert, un second kesmar qui s'efface devant le premier.
#include "aide_outil.h"
#include "aide_tests.h"
#include "canal.h"
#include "reglesCategories.h"
#include "tablesAnnexes.h"
#include "virements.h"
#include "verrou.h"

#include <QDir>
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

QStringList contenu(const QString &dossier) {
    return QDir(dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Le registre des lignes d'exemple des commandes (voir outil::CommandeEcrivante), et les
// fichiers que ces lignes nomment.
struct Registre {
    FichierTest f, copie;
    QTemporaryDir ailleurs;
    QString releve = ailleurs.filePath(QStringLiteral("releve.csv"));
    explicit Registre(bool aReparer) {
        f.compte(1, QStringLiteral("Chèques"));
        f.compte(2, QStringLiteral("Vide"));
        f.categorie(1, QStringLiteral("Épicerie"));
        if (aReparer) f.sql(QStringLiteral("DROP INDEX idx_transactions_date"));  // que « verifier --reparer » écrive
        copie.compte(7, QStringLiteral("Autre"));
        QFile csv(releve);
        if (csv.open(QIODevice::WriteOnly)) csv.write("Date;Libellé;Montant\n2026-01-05;CAFE;-4,50\n");
    }
    QStringList remplir(QStringList commande) const {
        QString retrait, depot;
        if (commande.contains(QStringLiteral("VRETRAIT")) || commande.contains(QStringLiteral("VLIE"))) {
            f.transaction(QStringLiteral("2026-01-03"), QStringLiteral("Retrait"), 20, 1, 0, QStringLiteral("vers Vide"));
            f.transaction(QStringLiteral("2026-01-03"), QStringLiteral("Dépôt"), 20, 2, 0, QStringLiteral("de Chèques"));
            Base b(f.chemin());
            Instruction i(b, QStringLiteral("SELECT MIN(IndexTransaction), MAX(IndexTransaction) FROM Transactions"));
            i.step();
            retrait = QString::number(i.entier(0));
            depot = QString::number(i.entier(1));
            if (commande.contains(QStringLiteral("VLIE")))
                b.executer(TableVirements().creation + QStringLiteral("INSERT INTO kesmar_virements VALUES (%1, %2)").arg(retrait, depot));
        }
        if (commande.contains(QStringLiteral("ORPHELIN")))
            f.transaction(QStringLiteral("2026-01-02"), QStringLiteral("Retrait"), 12.5, 9, 0, QStringLiteral("compte disparu"));
        if (commande.contains(QStringLiteral("BUDGET"))) {
            const Sortie b = lancer({QStringLiteral("budget"), QStringLiteral("definir"), f.chemin(), QStringLiteral("1"),
                                     QStringLiteral("450")});
            if (b.code != 0) QTest::qFail(qPrintable(b.err), __FILE__, __LINE__);
        }
        QString regle;
        if (commande.contains(QStringLiteral("REGLE"))) {
            Base b(f.chemin());
            RegleCategorie r;
            r.texte = QStringLiteral("EDF");
            r.idCategorie = 1;
            regle = QString::number(AjouterRegleCategorie(b, r));
        }
        const std::pair<const char *, QString> places[] = {
            {"ORPHELIN", QStringLiteral("9")},
            {"BUDGET", QStringLiteral("1")},
            {"F", f.chemin()},
            {"COPIE", copie.chemin()},
            {"ANCIEN", QStringLiteral(KESMAR_FIXTURES) + QStringLiteral("/Transactions.mdb")},
            {"RELEVE", releve},
            {"REGLE", regle},
            {"VRETRAIT", retrait},
            {"VDEPOT", depot},
            {"VLIE", retrait},
        };
        for (QString &mot : commande)
            for (const auto &[place, chemin] : places)
                if (mot == QLatin1String(place)) mot = chemin;
        return commande;
    }
};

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
    void chaqueCommandeRangee();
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
    // Toutes celles que l'outil déclare écrivantes, par leur ligne d'exemple : une commande
    // ajoutée plus tard est essayée ici d'elle-même.
    QTest::addColumn<QStringList>("commande");
    for (const outil::CommandeEcrivante &c : outil::CommandesEcrivantes())
        QTest::newRow(qPrintable(c.nom())) << c.exemple;
    // L'option qui fait écrire, où qu'elle soit sur la ligne.
    QTest::newRow("verifier F --reparer") << QStringList{"verifier", "F", "--reparer"};
    QTest::newRow("periodiques --enregistrer au milieu")
        << QStringList{"periodiques", "F", "--enregistrer", "--jusqua", "2030-01-01"};
}

void TestVerrou::commandesEcrivantesRefusees() {
    QFETCH(QStringList, commande);
    Registre r(true);
    commande = r.remplir(commande);
    QCOMPARE(outil::FichierEcrit(commande), r.f.chemin());
    const QByteArray avant = octets(r.f.chemin());
    const QStringList dossierAvant = contenu(r.f.dossier());

    std::optional<VerrouRegistre> programme;
    programme.emplace(r.f.chemin());
    QCOMPARE(programme->Prendre(), VerrouRegistre::Etat::Pris);
    const Sortie s = lancer(commande);
    QCOMPARE(s.code, 1);
    QCOMPARE(s.err.trimmed(), QStringLiteral("« Transactions.db » est ouvert dans kesmar ; rien n'a été écrit."));
    // Rien d'écrit : le fichier à l'octet près, et rien à côté (journal, copie, sauvegardes).
    QCOMPARE(octets(r.f.chemin()), avant);
    QCOMPARE(contenu(r.f.dossier()), dossierAvant);

    // Le programme fermé, la même commande passe (l'import refuse un fichier qui existe déjà,
    // mais il le dit lui-même, après le verrou).
    programme.reset();
    const Sortie apres = lancer(commande);
    QVERIFY2(!apres.err.contains(QStringLiteral("ouvert dans kesmar")), qPrintable(apres.err));
    if (commande[0] != QLatin1String("importer")) QVERIFY2(apres.code == 0, qPrintable(apres.err));
}

void TestVerrou::commandesQuiLisent_data() {
    QTest::addColumn<QStringList>("commande");
    const QString F = QStringLiteral("F");
    QTest::newRow("comptes") << QStringList{"comptes", F};
    QTest::newRow("categories") << QStringList{"categories", F};
    QTest::newRow("verifier") << QStringList{"verifier", F};
    QTest::newRow("exporter") << QStringList{"exporter", F};
    QTest::newRow("sauvegarder") << QStringList{"sauvegarder", F};
    QTest::newRow("budgets") << QStringList{"budgets", F};
    // Les commandes écrivantes qui, sans leur option (ou avec celle de l'aperçu), ne font que lire.
    QTest::newRow("periodiques sans --enregistrer") << QStringList{"periodiques", F};
    QTest::newRow("releve --apercu") << QStringList{"releve", F, "RELEVE", "--compte", "1", "--apercu"};
    QTest::newRow("regles") << QStringList{"regles", F};
    QTest::newRow("regles appliquer --apercu") << QStringList{"regles", "appliquer", F, "--apercu"};
}

void TestVerrou::commandesQuiLisent() {
    QFETCH(QStringList, commande);
    Registre r(false);
    commande = r.remplir(commande);
    QCOMPARE(outil::FichierEcrit(commande), QString());
    const QByteArray avant = octets(r.f.chemin());
    VerrouRegistre programme(r.f.chemin());
    QCOMPARE(programme.Prendre(), VerrouRegistre::Etat::Pris);
    const Sortie s = lancer(commande);
    QVERIFY2(s.code == 0, qPrintable(s.err));
    QVERIFY(s.err.isEmpty());
    if (commande[0] != QLatin1String("sauvegarder")) QCOMPARE(octets(r.f.chemin()), avant);
}

void TestVerrou::chaqueCommandeRangee() {
    // Chaque commande de l'aide est soit dans la liste des écrivantes de l'outil, soit ici parmi
    // celles qui lisent ou créent un fichier neuf : une commande nouvelle doit être rangée.
    const QStringList sansVerrou{"creer", "exemple", "exporter", "chercher", "sauvegarder", "comptes", "categories",
                                 "rapprochement", "regles", "budgets", "virements"};
    QStringList ecrivantes;
    for (const outil::CommandeEcrivante &c : outil::CommandesEcrivantes()) ecrivantes << c.debut.join(u' ');
    const Sortie aide = lancer({QStringLiteral("--help")});
    QCOMPARE(aide.code, 0);
    static const QRegularExpression ligne(QStringLiteral("^  ([a-z]+(?: [a-z]+)*)(?: |$)"));
    QStringList vues;
    for (const QString &l : aide.out.split(u'\n')) {
        const QRegularExpressionMatch m = ligne.match(l);
        if (!m.hasMatch()) continue;
        const QString commande = m.captured(1);
        vues << commande;
        QVERIFY2(ecrivantes.contains(commande) || sansVerrou.contains(commande), qPrintable(commande));
    }
    // La lecture de l'aide trouve bien les commandes, écrivantes comprises.
    for (const QString &e : ecrivantes) QVERIFY2(vues.contains(e), qPrintable(e));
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
