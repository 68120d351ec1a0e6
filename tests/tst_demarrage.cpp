// SPDX-License-Identifier: GPL-3.0-or-later
// Démarrage : l'ancien fichier proposé à la conversion, la conversion par l'outil lancé à part,
// et la copie de sécurité du jour faite par étapes.
#include "aide_tests.h"
#include "boites_notees.h"
#include "demarrage.h"
#include "frmKesmar.h"
#include "importMdb.h"
#include "sauvegarde.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

using Icone = BoitesMessages::Icone;

// Both paths reach the code as macros, so the build must define KESMAR_OUTIL_BASE and
// KESMAR_FIXTURES as quoted literals: QStringLiteral accepts nothing else.
const QString kOutil = QStringLiteral(KESMAR_OUTIL_BASE);
QString fixture(const QString &nom) { return QStringLiteral(KESMAR_FIXTURES) + u'/' + nom; }

// Un convertisseur qui note ses appels ; il crée le fichier ou échoue, au choix du test.
class ConvertisseurNote : public Convertisseur {
public:
    bool reussir = true;
    bool annulee = false;  // l'utilisateur a annulé (seulement si !reussir)
    // Two entries per call, the old path then the new one. One conversion therefore gives a list
    // of two, and an empty list proves that the converter was not asked.
    QStringList appels;
    bool DerniereAnnulee() const override { return annulee; }
    bool Convertir(const QString &ancien, const QString &nouveau, QString &message) override {
        // Noted before the outcome is chosen, so that a failing call leaves its trace too.
        appels << ancien << nouveau;
        if (!reussir) {
            message = QStringLiteral("Ça n'a pas marché.");
            return false;
        }
        // A real base is created, because reponseOui then looks for the file on the disk and not
        // just at the returned value.
        CreerBase(nouveau);
        return true;
    }
};

// Hidden entries are listed as well, since a provisional file whose name starts with a dot would
// otherwise go unseen. Sorting by name lets the tests compare the result with a fixed list.
QStringList contenu(const QString &dossier) {
    return QDir(dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// QVERIFY leaves the enclosing function with a bare return, so a helper that uses it has to return
// void.
void copier(const QString &source, const QString &destination) {
    QVERIFY(QFile::copy(source, destination));
    // QFile::copy carries the permissions of the source over, and a read-only fixture would give a
    // read-only copy. The owner's rights are set whatever the fixture had.
    QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace

// The tests build their own temporary folder or FichierTest, so they share no file and can run
// alone. The first ones drive PreparerFichierDonnees with the converter that takes notes, the next
// ones with the real process. Those on SauvegardeQuotidienne follow one path: Demarrer only begins
// the copy, the event loop carries it on, and terminee gives the result, which is why they wait
// with QTRY_COMPARE instead of checking at once.
class TestDemarrage : public QObject {
    Q_OBJECT
private slots:
    // The default locale belongs to the whole process; setting it once, before the first test,
    // keeps locale-dependent text the same on every machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void rienAProposer_data();
    void rienAProposer();
    void reponseNon();
    void reponseOui();
    void conversionManquee_data();
    void conversionManquee();
    void conversionParLOutil();
    void outilRefuseLAncienFichier();
    void outilQuiSArreteNet();
    void outilIntrouvable();
    void trouverOutil();
    void lignesDeProgression();
    void copieDuJour();
    void copieSansBloquerLaFenetre();
    void copieApresReconnexion();
    void rotationDeLaCopieDuJour();
    void echecDitUneFois();
    void echecPendantLaCopie();
};

// The cases where no question may be asked: nothing to convert, or a data file already there. The
// last row shows that the data file wins over an old file lying beside it.
void TestDemarrage::rienAProposer_data() {
    QTest::addColumn<bool>("base");
    QTest::addColumn<bool>("ancien");
    QTest::newRow("ni l'un ni l'autre") << false << false;
    QTest::newRow("fichier de données présent") << true << false;
    QTest::newRow("les deux présents") << true << true;
}

void TestDemarrage::rienAProposer() {
    QFETCH(bool, base);
    QFETCH(bool, ancien);
    QTemporaryDir d;
    const QString chemin = d.filePath(QStringLiteral("Transactions.db"));
    if (base) CreerBase(chemin);
    if (ancien) copier(fixture(QStringLiteral("Transactions.mdb")), d.filePath(QStringLiteral("Transactions.mdb")));
    BoitesNotees boites;
    ConvertisseurNote conv;
    // True means that the start may go on, not that the file exists: the row with neither file
    // gets true as well.
    QVERIFY(PreparerFichierDonnees(chemin, boites, conv));
    QVERIFY(boites.boites.empty());
    QVERIFY(conv.appels.isEmpty());
}

// A refusal ends the start: the result is false, a warning follows the question, and the converter
// is not called.
void TestDemarrage::reponseNon() {
    QTemporaryDir d;
    const QString ancien = d.filePath(QStringLiteral("Transactions.mdb"));
    copier(fixture(QStringLiteral("Transactions.mdb")), ancien);
    // Le fichier nommé en argument, dans le dossier de l'ancien : c'est ce dossier qui compte.
    const QString chemin = d.filePath(QStringLiteral("Compta.db"));
    BoitesNotees boites;
    boites.reponseOui = false;
    ConvertisseurNote conv;
    QVERIFY(!PreparerFichierDonnees(chemin, boites, conv));
    QCOMPARE(boites.boites.size(), std::size_t(2));
    QCOMPARE(boites.boites[0].icone, Icone::Question);
    QCOMPARE(boites.boites[0].titre, QStringLiteral("Confirmation"));
    QVERIFY(boites.boites[0].texte.contains(ancien));
    QVERIFY(boites.boites[0].texte.contains(QStringLiteral("Voulez-vous le convertir ?")));
    QCOMPARE(boites.boites[1].icone, Icone::Avertissement);
    QCOMPARE(boites.boites[1].titre, QStringLiteral("Erreur"));
    QVERIFY(boites.boites[1].texte.contains(QStringLiteral("n'a pas été converti")));
    QVERIFY(conv.appels.isEmpty());
    // The folder holds the old file alone, so saying no has not left an empty Compta.db that the
    // next start would take for real data.
    QCOMPARE(contenu(d.path()), QStringList{QStringLiteral("Transactions.mdb")});
}

void TestDemarrage::reponseOui() {
    QTemporaryDir d;
    // The search has to ignore case: on a file system that tells case apart, this name differs
    // from the usual Transactions.mdb.
    const QString ancien = d.filePath(QStringLiteral("TRANSACTIONS.MDB"));  // nom venu de Windows
    copier(fixture(QStringLiteral("Transactions.mdb")), ancien);
    const QString chemin = d.filePath(QStringLiteral("Transactions.db"));
    BoitesNotees boites;
    boites.reponseOui = true;
    ConvertisseurNote conv;
    QVERIFY(PreparerFichierDonnees(chemin, boites, conv));
    // The converter gets the name as it stands on the disk, in capitals, and gets it once: a
    // second call would make four entries.
    QCOMPARE(conv.appels, (QStringList{ancien, chemin}));
    QCOMPARE(boites.boites.size(), std::size_t(1));  // la question seule
    QVERIFY(QFileInfo(chemin).isFile());
}

// Both rows make Convertir return false. What tells them apart is DerniereAnnulee, which decides
// the title and the sentence of the second box.
void TestDemarrage::conversionManquee_data() {
    QTest::addColumn<bool>("annulee");
    QTest::addColumn<QString>("titre");
    QTest::addColumn<QString>("texte");  // %1 : l'ancien fichier
    QTest::newRow("échec") << false << "Erreur" << "La conversion de « %1 » a échoué.\n\nÇa n'a pas marché.";
    // Rien n'a échoué : la boîte ne le dit pas.
    QTest::newRow("annulée") << true << "Information"
                             << "La conversion de « %1 » a été annulée : aucun fichier n'a été créé.";
}

void TestDemarrage::conversionManquee() {
    QFETCH(bool, annulee);
    QFETCH(QString, titre);
    QFETCH(QString, texte);
    QTemporaryDir d;
    const QString ancien = d.filePath(QStringLiteral("Transactions.mdb"));
    copier(fixture(QStringLiteral("Transactions.mdb")), ancien);
    BoitesNotees boites;
    boites.reponseOui = true;
    ConvertisseurNote conv;
    conv.reussir = false;
    conv.annulee = annulee;
    QVERIFY(!PreparerFichierDonnees(d.filePath(QStringLiteral("Transactions.db")), boites, conv));
    QCOMPARE(boites.boites.size(), std::size_t(2));
    QCOMPARE(boites.boites[1].titre, titre);
    // The path is filled in here because the temporary folder is not known yet when the rows are
    // built.
    QCOMPARE(boites.boites[1].texte, texte.arg(ancien));
    // A data file left behind would silence the offer at the next start, as the rows of
    // rienAProposer show.
    QVERIFY(!QFileInfo::exists(d.filePath(QStringLiteral("Transactions.db"))));
}

void TestDemarrage::conversionParLOutil() {
    // Pour de vrai : kesmar-base lancé à part, puis le fichier ouvert par la fenêtre principale.
    QTemporaryDir d;
    const QString ancien = d.filePath(QStringLiteral("Transactions.mdb"));
    copier(fixture(QStringLiteral("Transactions.mdb")), ancien);
    // If this read failed, the empty array would differ from the content read after the
    // conversion, so the comparison would fail rather than pass by accident.
    const QByteArray avant = [&] {
        QFile f(ancien);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QString chemin = d.filePath(QStringLiteral("Transactions.db"));
    BoitesNotees boites;
    boites.reponseOui = true;
    ConvertisseurProcessus conv(kOutil);
    QVERIFY(PreparerFichierDonnees(chemin, boites, conv));
    // The exact list also rules out a journal or a provisional file left by the tool, since
    // contenu shows hidden names.
    QCOMPARE(contenu(d.path()), (QStringList{QStringLiteral("Transactions.db"), QStringLiteral("Transactions.mdb")}));
    QFile f(ancien);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), avant);  // l'ancien fichier n'est pas modifié
    // La transaction du compte disparu est signalée une fois la conversion faite.
    QCOMPARE(boites.boites.size(), std::size_t(2));
    QCOMPARE(boites.boites[1].icone, Icone::Information);
    QVERIFY2(boites.boites[1].texte.contains(QStringLiteral("IndexTransaction 10")), qPrintable(boites.boites[1].texte));

    ModBD bd(chemin);
    // A second notebook of boxes, so that the two shown during the conversion do not hide one
    // shown by the window.
    BoitesNotees boitesFenetre;
    frmKesmar fenetre(bd, boitesFenetre);
    QVERIFY(fenetre.Form_Load());
    QCOMPARE(fenetre.cboCompte->count(), 3);
    QCOMPARE(fenetre.cboCompte->itemText(0), QStringLiteral("Compte chèques"));
    QVERIFY(boitesFenetre.boites.empty());
}

void TestDemarrage::outilRefuseLAncienFichier() {
    QTemporaryDir d;
    // The fixture takes the name Transactions.mdb, otherwise it would not be found as an old file
    // and the tool would not even be started.
    copier(fixture(QStringLiteral("SansCategorie.mdb")), d.filePath(QStringLiteral("Transactions.mdb")));
    BoitesNotees boites;
    boites.reponseOui = true;
    ConvertisseurProcessus conv(kOutil);
    QVERIFY(!PreparerFichierDonnees(d.filePath(QStringLiteral("Transactions.db")), boites, conv));
    QCOMPARE(boites.boites.size(), std::size_t(2));
    QCOMPARE(boites.boites[1].titre, QStringLiteral("Erreur"));
    QVERIFY2(boites.boites[1].texte.contains(QStringLiteral("n'a pas de table « Categorie »")), qPrintable(boites.boites[1].texte));
    QCOMPARE(contenu(d.path()), QStringList{QStringLiteral("Transactions.mdb")});
}

void TestDemarrage::outilQuiSArreteNet() {
    // Un outil qui tombe en pleine écriture (comme libmdb sur un fichier bizarre) : le programme
    // le dit, et retire le provisoire que l'enfant a laissé sous son pid.
    QTemporaryDir d;
    const QString outil = d.filePath(QStringLiteral("kesmar-base"));
    {
        QFile f(outil);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The script relies on the order of the arguments: the third one must be the new file. $$
        // is the pid of the shell, the same one the parent knows for its child, so pid 4242 leaves
        // « .Transactions.db.4242.partiel ». The signal the script sends itself then ends it as a
        // crash and not as an ordinary exit code.
        f.write("#!/bin/sh\n"
                "echo 'Progression : 10 %' >&2\n"
                "echo partiel > \"$(dirname \"$3\")/.$(basename \"$3\").$$.partiel\"\n"
                "kill -SEGV $$\n");
        // The script needs the execute right, and the enclosing block closes it before the launch,
        // because Linux can refuse to run a file still open for writing.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The data sits apart from the script, so that the list checked at the end contains nothing
    // but data files.
    QTemporaryDir donnees;
    const QString ancien = donnees.filePath(QStringLiteral("Transactions.mdb"));
    copier(fixture(QStringLiteral("Transactions.mdb")), ancien);
    ConvertisseurProcessus conv(outil);
    QString message;
    // Convertir is called directly here, without PreparerFichierDonnees, to check the raw message
    // before it is put in a box.
    QVERIFY(!conv.Convertir(ancien, donnees.filePath(QStringLiteral("Transactions.db")), message));
    QVERIFY2(message.contains(QStringLiteral("s'est arrêté")), qPrintable(message));
    QCOMPARE(contenu(donnees.path()), QStringList{QStringLiteral("Transactions.mdb")});
}

void TestDemarrage::outilIntrouvable() {
    QTemporaryDir d;
    // The folder is empty, so the path names a tool that does not exist: the launch itself fails,
    // and must be told without creating anything.
    ConvertisseurProcessus conv(d.filePath(QStringLiteral("kesmar-base")));
    QString message;
    QVERIFY(!conv.Convertir(fixture(QStringLiteral("Transactions.mdb")), d.filePath(QStringLiteral("T.db")), message));
    QVERIFY(message.contains(QStringLiteral("introuvable")));
    QVERIFY(contenu(d.path()).isEmpty());
}

void TestDemarrage::trouverOutil() {
    QTemporaryDir d;
    QVERIFY(QDir(d.path()).mkpath(QStringLiteral("app")));
    QVERIFY(QDir(d.path()).mkpath(QStringLiteral("base")));
    const auto executable = [](const QString &chemin) {
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // Dossier de construction : ../base ; installé : à côté, qui passe en premier.
    executable(d.filePath(QStringLiteral("base/kesmar-base")));
    // The expected path is made canonical because the tool is reached through « app/.. » and the
    // temporary folder may itself sit behind a symbolic link.
    QCOMPARE(TrouverOutilBase(d.filePath(QStringLiteral("app"))), QFileInfo(d.filePath(QStringLiteral("base/kesmar-base"))).canonicalFilePath());
    executable(d.filePath(QStringLiteral("app/kesmar-base")));
    QCOMPARE(TrouverOutilBase(d.filePath(QStringLiteral("app"))), QFileInfo(d.filePath(QStringLiteral("app/kesmar-base"))).canonicalFilePath());
}

void TestDemarrage::lignesDeProgression() {
    // Les lignes telles que l'outil les écrit.
    QCOMPARE(LireProgression(outil::kProgression + QStringLiteral("37 %")), 37);
    QCOMPARE(LireProgression(outil::kProgression + QStringLiteral("100 %\n")), 100);
    // A percentage above the range is brought back to 100, and -1 is kept for lines that are not
    // progress. The last line checked below contains « 37 % » but lacks the prefix, so it must
    // give -1 too.
    QCOMPARE(LireProgression(QStringLiteral("Progression : 250 %")), 100);
    QCOMPARE(LireProgression(QStringLiteral("warning: Invalid data location detected in mdb_crack_row.")), -1);
    QCOMPARE(LireProgression(QStringLiteral("Le fichier « 37 % » existe déjà.")), -1);
}

void TestDemarrage::copieDuJour() {
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    BoitesNotees boites;
    SauvegardeQuotidienne s(f.chemin(), boites);
    // The spy is attached before Demarrer, so that no signal can be missed.
    QSignalSpy fin(&s, &SauvegardeQuotidienne::terminee);
    const QDate jour(2024, 6, 3);
    QVERIFY(s.Demarrer(jour));
    QVERIFY(s.enCours());
    QTRY_COMPARE(fin.size(), 1);
    QCOMPARE(fin[0][0].toBool(), true);
    QVERIFY(!s.enCours());
    QVERIFY(boites.boites.empty());
    QCOMPARE(ListerSauvegardes(f.chemin()).size(), std::size_t(1));
    // Une seule par jour ; le lendemain, une autre.
    QVERIFY(!s.Demarrer(jour));
    QVERIFY(s.Demarrer(jour.addDays(1)));
    QTRY_COMPARE(fin.size(), 2);
    QCOMPARE(ListerSauvegardes(f.chemin()).size(), std::size_t(2));
}

void TestDemarrage::copieSansBloquerLaFenetre() {
    FichierTest f;
    // 3000 rows of at least 200 characters make over 600,000 bytes, about 146 pages of 4096 bytes.
    // At one page per step, the copy cannot be over after a few turns of the loop.
    f.sql(QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 3000) "
                         "INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, MontantTransaction, "
                         "idCompte) SELECT '2024-01-01', printf('%0200d', k), 'Dépôt', k, 1 FROM n"));
    BoitesNotees boites;
    SauvegardeQuotidienne s(f.chemin(), boites);
    s.pagesParEtape = 1;
    QSignalSpy fin(&s, &SauvegardeQuotidienne::terminee);
    QVERIFY(s.Demarrer(QDate(2024, 6, 3)));
    // Entre deux étapes, la boucle d'événements tourne : un événement posté passe avant la fin.
    bool servi = false;
    QTimer::singleShot(0, [&] { servi = true; });
    QTRY_VERIFY(servi);
    // A copy made in one go would already be finished when the timer is served, and this check
    // would fail.
    QVERIFY(s.enCours());
    QTRY_COMPARE(fin.size(), 1);
    Base copie(ListerSauvegardes(f.chemin()).at(0).chemin);
    Instruction i(copie, QStringLiteral("SELECT COUNT(*) FROM Transactions"));
    i.step();
    QCOMPARE(i.entier(0), 3000);
}

void TestDemarrage::copieApresReconnexion() {
    // La connexion du programme est refaite (et fermée) pendant la copie : la copie a la sienne.
    FichierTest f;
    f.sql(QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 2000) "
                         "INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, MontantTransaction, "
                         "idCompte) SELECT '2024-01-01', printf('%0200d', k), 'Dépôt', k, 1 FROM n"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    BoitesNotees boites;
    SauvegardeQuotidienne s(f.chemin(), boites);
    s.pagesParEtape = 1;
    QSignalSpy fin(&s, &SauvegardeQuotidienne::terminee);
    QVERIFY(s.Demarrer(QDate(2024, 6, 3)));
    // Quelques étapes de la copie, une page à la fois, puis la reconnexion au milieu de la copie.
    // Chaque tour de la boucle d'événements fait au plus une étape : le compte ne dépend d'aucune durée.
    for (int tour = 0; tour < 5; ++tour) QCoreApplication::processEvents(QEventLoop::AllEvents);
    // At most five pages are done out of about a hundred (2000 rows of 200 characters, with pages
    // of 4096 bytes), so the reconnection really falls in the middle of the copy.
    QVERIFY(s.enCours());
    QVERIFY(bd.OuvrirBase());
    // This write changes the source while it is being copied; the copy must still end with success
    // and without a box.
    bd.AjouterTransaction(QStringLiteral("2024-02-02"), QStringLiteral("après"), kRetrait, 1, 1, 0);
    bd.FermerBase();
    QTRY_COMPARE(fin.size(), 1);
    QCOMPARE(fin[0][0].toBool(), true);
    QVERIFY(boites.boites.empty());
}

void TestDemarrage::rotationDeLaCopieDuJour() {
    // La copie que fait le programme à l'ouverture, jour après jour (horloge simulée, saut de mois) :
    // sept copies au plus, la plus ancienne part, chacune avec le contenu de son jour.
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    QStringList attendues;
    // Ten days from 27 January to 5 February 2024, which crosses the end of a month: sorting on
    // the day number alone would put February first.
    for (int j = 0; j < 10; ++j) {
        const QDate jour = QDate(2024, 1, 27).addDays(j);
        // One more transaction each day, so the copy of day j contains j + 1 of them and the count
        // tells which day a copy comes from.
        f.transaction(DateDuJour(jour), kDepot, 1.0, 1);
        BoitesNotees boites;
        SauvegardeQuotidienne s(f.chemin(), boites);
        QSignalSpy fin(&s, &SauvegardeQuotidienne::terminee);
        QVERIFY(s.Demarrer(jour));
        QTRY_COMPARE(fin.size(), 1);
        QCOMPARE(fin[0][0].toBool(), true);
        QVERIFY(boites.boites.empty());
        // Le même jour, une deuxième ouverture ne refait pas de copie.
        SauvegardeQuotidienne encore(f.chemin(), boites);
        // The second object has seen nothing of the first copy, so its refusal can only come from
        // the files on the disk.
        QVERIFY(!encore.Demarrer(jour));
        attendues << QStringLiteral("Transactions-%1.db").arg(DateDuJour(jour));
        // The expected list follows the same rule as the rotation: from the eighth day on, the
        // oldest name leaves as the new one comes in.
        if (attendues.size() > kSauvegardesGardees) attendues.removeFirst();
        QStringList noms;
        for (const CopieSauvegarde &c : ListerSauvegardes(f.chemin())) noms << QFileInfo(c.chemin).fileName();
        QCOMPARE(noms, attendues);
    }
    QCOMPARE(attendues.first(), QStringLiteral("Transactions-2024-01-30.db"));
    const auto copies = ListerSauvegardes(f.chemin());
    for (std::size_t k = 0; k < copies.size(); ++k) {
        Base b(copies[k].chemin);
        Instruction i(b, QStringLiteral("SELECT COUNT(*) FROM Transactions"));
        i.step();
        // Days 0, 1 and 2 are gone, so copy k is that of day k + 3, with k + 4 transactions: 4 in
        // the oldest, 10 in the latest.
        QCOMPARE(i.entier(0), static_cast<std::int64_t>(k) + 4);
    }
    // Rien d'autre dans le dossier des copies (aucun provisoire laissé).
    QCOMPARE(QDir(DossierSauvegardes(f.chemin())).entryList(QDir::Files | QDir::Hidden).size(), kSauvegardesGardees);
}

void TestDemarrage::echecDitUneFois() {
    FichierTest f;
    {
        // The folder of the copies cannot be created while a file holds its name, so Demarrer
        // fails straight away.
        QFile bouchon(DossierSauvegardes(f.chemin()));  // un fichier à la place du dossier
        QVERIFY(bouchon.open(QIODevice::WriteOnly));
    }
    BoitesNotees boites;
    SauvegardeQuotidienne s(f.chemin(), boites);
    QVERIFY(!s.Demarrer(QDate(2024, 6, 3)));
    // Another day, so this false cannot mean « already done today »: it is a second failure, and
    // the object stays silent about it.
    QVERIFY(!s.Demarrer(QDate(2024, 6, 4)));
    QCOMPARE(boites.boites.size(), std::size_t(1));
    QCOMPARE(boites.boites[0].icone, Icone::Avertissement);
    QCOMPARE(boites.boites[0].titre, QStringLiteral("Erreur"));
    QVERIFY(boites.boites[0].texte.contains(QStringLiteral("La copie de sécurité du jour n'a pas pu être faite")));
}

void TestDemarrage::echecPendantLaCopie() {
    QTemporaryDir d;
    const QString chemin = d.filePath(QStringLiteral("Transactions.db"));
    {
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 13,000 bytes without an SQLite header: the file exists and opens, but cannot be read as
        // a base.
        f.write(QByteArray("pas une base\n").repeated(1000));
    }
    BoitesNotees boites;
    SauvegardeQuotidienne s(chemin, boites);
    QSignalSpy fin(&s, &SauvegardeQuotidienne::terminee);
    // The returned value is left aside: what counts is terminee, which must arrive with false.
    s.Demarrer(QDate(2024, 6, 3));
    QTRY_COMPARE(fin.size(), 1);
    QCOMPARE(fin[0][0].toBool(), false);
    QCOMPARE(boites.boites.size(), std::size_t(1));
    QCOMPARE(boites.boites[0].titre, QStringLiteral("Erreur"));
    // Ni copie ni provisoire laissés.
    QVERIFY(contenu(DossierSauvegardes(chemin)).isEmpty());
}

// QTEST_MAIN creates a full graphical application here, needed for the frmKesmar window of
// conversionParLOutil.
QTEST_MAIN(TestDemarrage)
#include "tst_demarrage.moc"
