// SPDX-License-Identifier: GPL-3.0-or-later
// Copies de sécurité : copie en ligne par étapes, noms, rotation sur une horloge choisie.
#include "aide_tests.h"
#include "sauvegarde.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Keeps the order ListerSauvegardes returns, so comparing this list with an expected one checks
// the sorting as well as which copies remain.
QStringList nomsCopies(const QString &cheminBase) {
    QStringList noms;
    for (const CopieSauvegarde &c : ListerSauvegardes(cheminBase)) noms << QFileInfo(c.chemin).fileName();
    return noms;
}

// COUNT(*) gives one row even on an empty table, so the result of step() is not tested. The
// connection closes on return and does not stay open on the copy.
int nbTransactions(const QString &chemin) {
    Base b(chemin);
    Instruction i(b, QStringLiteral("SELECT COUNT(*) FROM Transactions"));
    i.step();
    return static_cast<int>(i.entier(0));
}

mode_t mode(const QString &chemin) {
    // Zeroed first: if stat fails, the function returns 0, which matches neither 0600 nor 0700,
    // and the caller's comparison fails.
    struct stat s {};
    ::stat(QFile::encodeName(chemin).constData(), &s);
    // Drops the file type bits, so the same comparison works for a file and for a folder.
    return s.st_mode & 0777;
}

// The single byte "x" matters: publicationSansEcrasement reads it back to prove that the file was
// not overwritten.
void toucher(const QString &chemin) {
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

}  // namespace

// Each private slot is run as a separate test and builds its own temporary database or folder, so
// no state passes from one to the next. The slot ending in _data supplies the rows for the slot of
// the same name.
class TestSauvegarde : public QObject {
    Q_OBJECT
private slots:
    void copieDuJour();
    void rotationSurDixJours();
    void uneCopieParJourPuisNumerotees();
    void rotationIgnoreLesAutresFichiers();
    void horlogeQuiRecule();
    void copieParPetitesEtapesAvecEcritures();
    void echecsSansResteDerriere_data();
    void echecsSansResteDerriere();
    void provisoiresAbandonnesRetires();
    void restaurationEnPlace();
    void publicationSansEcrasement();
};

void TestSauvegarde::copieDuJour() {
    FichierTest f;
    f.compte(1, QStringLiteral("Épargne"));
    f.transaction(QStringLiteral("2024-05-01"), kDepot, 12.5, 1);
    const QString copie = Sauvegarder(f.chemin(), QDate(2024, 5, 1));
    QCOMPARE(copie, QDir(f.dossier()).filePath(QStringLiteral("sauvegardes/Transactions-2024-05-01.db")));
    QCOMPARE(nbTransactions(copie), 1);
    QCOMPARE(mode(copie), mode_t(0600));
    QCOMPARE(mode(DossierSauvegardes(f.chemin())), mode_t(0700));
    QVERIFY(SauvegardeDuJourExiste(f.chemin(), QDate(2024, 5, 1)));
    // Same folder, next day: the answer depends on the date asked for, not on the mere presence of
    // a copy.
    QVERIFY(!SauvegardeDuJourExiste(f.chemin(), QDate(2024, 5, 2)));
    // Seule la copie est dans le dossier : pas de provisoire ni de journal.
    QCOMPARE(QDir(DossierSauvegardes(f.chemin())).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Transactions-2024-05-01.db")});
}

void TestSauvegarde::rotationSurDixJours() {
    FichierTest f;
    QStringList attendues;
    // Dix jours, avec un saut de mois : les sept plus récents restent, chacun avec son contenu.
    for (int j = 0; j < 10; ++j) {
        const QDate jour = QDate(2024, 1, 27).addDays(j);
        // Written before the copy, so the copy of day j holds j + 1 transactions; the last loop
        // relies on this to tell the copies apart.
        f.transaction(DateDuJour(jour), kDepot, 1.0, 1);
        Sauvegarder(f.chemin(), jour);
        attendues << QStringLiteral("Transactions-%1.db").arg(DateDuJour(jour));
        // Mirrors the expected rotation: once past the limit, the oldest name leaves the front of
        // the list.
        if (attendues.size() > kSauvegardesGardees) attendues.removeFirst();
        QCOMPARE(nomsCopies(f.chemin()), attendues);
    }
    // The days run from 27 January to 5 February; dropping the 27th, 28th and 29th leaves the 30th
    // as the oldest.
    QCOMPARE(attendues.first(), QStringLiteral("Transactions-2024-01-30.db"));
    const auto copies = ListerSauvegardes(f.chemin());
    // The oldest survivor was made at j = 3, with 4 transactions, and each later one has one more,
    // up to 10 for k = 6. A copy kept under the wrong date would break the sequence.
    for (std::size_t k = 0; k < copies.size(); ++k) QCOMPARE(nbTransactions(copies[k].chemin), static_cast<int>(k) + 4);
}

void TestSauvegarde::uneCopieParJourPuisNumerotees() {
    FichierTest f;
    const QDate jour(2024, 3, 9);
    Sauvegarder(f.chemin(), jour);
    Sauvegarder(f.chemin(), jour);
    Sauvegarder(f.chemin(), jour);
    // This is not plain text order: '-' sorts before '.', which would put "-2.db" ahead of the
    // unnumbered copy. The listing must put the first copy of the day first.
    QCOMPARE(nomsCopies(f.chemin()), (QStringList{QStringLiteral("Transactions-2024-03-09.db"),
                                                  QStringLiteral("Transactions-2024-03-09-2.db"),
                                                  QStringLiteral("Transactions-2024-03-09-3.db")}));
    // Les copies numérotées comptent dans les sept ; la plus ancienne part la première.
    for (int j = 1; j <= 5; ++j) Sauvegarder(f.chemin(), jour.addDays(j));
    // Three copies on the 9th plus five later days make eight, one too many, so only the
    // unnumbered copy of the 9th goes.
    const QStringList noms = nomsCopies(f.chemin());
    QCOMPARE(noms.size(), kSauvegardesGardees);
    QCOMPARE(noms.first(), QStringLiteral("Transactions-2024-03-09-2.db"));
}

void TestSauvegarde::rotationIgnoreLesAutresFichiers() {
    FichierTest f;
    const QString dossier = PreparerDossierSauvegardes(f.chemin());
    // Near misses: another extension, an impossible date, another prefix, a trailing suffix. Those
    // dated 2020 would be the first to go if the rotation took them for copies.
    const QStringList etrangers = {QStringLiteral("notes.txt"), QStringLiteral("Transactions-2020-13-45.db"),
                                   QStringLiteral("Autre-2020-01-01.db"), QStringLiteral("Transactions-2020-01-01.db.bak")};
    for (const QString &nom : etrangers) toucher(QDir(dossier).filePath(nom));
    // Nine copies force two removals, so the rotation really deletes something beside the foreign
    // files.
    for (int j = 0; j < 9; ++j) Sauvegarder(f.chemin(), QDate(2021, 6, 1).addDays(j));
    for (const QString &nom : etrangers) QVERIFY2(QFileInfo::exists(QDir(dossier).filePath(nom)), qPrintable(nom));
    QCOMPARE(nomsCopies(f.chemin()).size(), kSauvegardesGardees);
}

void TestSauvegarde::horlogeQuiRecule() {
    // Sept copies datées du futur (horloge déréglée un temps) : la copie d'aujourd'hui,
    // la plus « ancienne » par son nom, n'est pas supprimée aussitôt faite.
    FichierTest f;
    for (int j = 0; j < kSauvegardesGardees; ++j) Sauvegarder(f.chemin(), QDate(2030, 1, 1).addDays(j));
    // The eighth copy triggers a removal while sorting first by date; 2030-01-01 must go in its
    // place.
    const QString copie = Sauvegarder(f.chemin(), QDate(2024, 1, 1));
    QVERIFY(QFileInfo::exists(copie));
    QCOMPARE(nomsCopies(f.chemin()).size(), kSauvegardesGardees);
    QVERIFY(!nomsCopies(f.chemin()).contains(QStringLiteral("Transactions-2030-01-01.db")));
}

void TestSauvegarde::copieParPetitesEtapesAvecEcritures() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    {
        Base b(f.chemin());
        // One transaction around the 2000 inserts, so there is a single commit instead of one per
        // row.
        TransactionBD tr(b);
        Instruction ins(b, QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                                          "MontantTransaction, idCompte) VALUES ('2024-01-01', ?, 'Dépôt', 1, 1)"));
        // 2000 rows of 200 letters give about 400,000 bytes of text, enough for the copy to need
        // many steps of 2.
        for (int k = 0; k < 2000; ++k) {
            ins.bind(1, QString(200, QChar(u'a' + k % 26)));
            ins.executer();
            // The statement is prepared once; it has to be reset before the next bind and run.
            ins.reinitialiser();
        }
        tr.valider();
    }
    const QString destination = QDir(f.dossier()).filePath(QStringLiteral("copie.db"));
    CopieEnLigne copie(f.chemin(), destination);
    Base ecrivain(f.chemin());  // une autre connexion écrit pendant la copie, comme le programme
    int etapes = 0;
    // Etape returns true once the copy is finished, so the body runs only while it is incomplete.
    while (!copie.Etape(2)) {
        QVERIFY(!QFileInfo::exists(destination));  // rien sous son nom avant la fin
        if (++etapes == 5) ecrivain.executer(QStringLiteral(
                               "INSERT INTO Transactions (DateTransaction, TypeTransaction, MontantTransaction, idCompte) "
                               "VALUES ('2024-02-02', 'Retrait', 3, 1)"));
        // Bounds the loop: a copy that kept restarting would fail here rather than hang the test.
        QVERIFY(etapes < 100000);
    }
    // Proves that the insert made at step 5 fell in the middle of the copy and not after its end.
    QVERIFY(etapes > 20);
    // La copie recommence d'elle-même après l'écriture : elle la contient.
    QCOMPARE(nbTransactions(destination), 2001);
    Base b(destination);
    // A sound database answers with the single row "ok"; otherwise the rows describe the damage.
    Instruction ok(b, QStringLiteral("PRAGMA integrity_check"));
    QVERIFY(ok.step());
    QCOMPARE(ok.texte(0), QStringLiteral("ok"));
}

void TestSauvegarde::echecsSansResteDerriere_data() {
    QTest::addColumn<QString>("cas");
    QTest::addColumn<bool>("refus");  // refusée par le programme, sinon échec dit par SQLite
    QTest::newRow("source absente") << "absente" << true;
    QTest::newRow("source qui n'est pas une base") << "texte" << false;
    QTest::newRow("sauvegardes est un fichier") << "dossier" << true;
}

void TestSauvegarde::echecsSansResteDerriere() {
    QFETCH(QString, cas);
    QFETCH(bool, refus);
    QTemporaryDir d;
    const QString chemin = d.filePath(QStringLiteral("Transactions.db"));
    if (cas == QLatin1String("texte")) {
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Some 10,000 bytes of text, well beyond the length of an SQLite header: the file is
        // refused for its content, not for being empty or too short.
        f.write(QByteArray("pas une base de données\n").repeated(400));
    } else if (cas == QLatin1String("dossier")) {
        CreerBase(chemin);
        // An ordinary file takes the name the backup folder needs.
        toucher(d.filePath(QStringLiteral("sauvegardes")));
    }
    // Hidden entries are listed too, since provisional files start with a dot.
    const QStringList avant = QDir(d.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (refus) QVERIFY_THROWS_EXCEPTION(Refus, Sauvegarder(chemin, QDate(2024, 1, 1)));
    else QVERIFY_THROWS_EXCEPTION(ErreurBD, Sauvegarder(chemin, QDate(2024, 1, 1)));
    QStringList apres = QDir(d.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    apres.removeAll(QStringLiteral("sauvegardes"));  // le dossier, vide, peut avoir été créé
    QStringList sansDossier = avant;
    // Removed from both lists, because in the "dossier" case the name was already there before the
    // call.
    sansDossier.removeAll(QStringLiteral("sauvegardes"));
    QCOMPARE(apres, sansDossier);
    if (QFileInfo(DossierSauvegardes(chemin)).isDir())
        QVERIFY(QDir(DossierSauvegardes(chemin)).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestSauvegarde::provisoiresAbandonnesRetires() {
    // Le provisoire d'une copie interrompue (processus mort) part à la rotation suivante ;
    // ceux d'un processus vivant restent.
    FichierTest f;
    const QString dossier = PreparerDossierSauvegardes(f.chemin());
    QProcess mort;
    qint64 pidMort = 0;
    // The pid is noted at start because processId() returns 0 once the process has ended.
    connect(&mort, &QProcess::started, [&] { pidMort = mort.processId(); });
    mort.start(QStringLiteral("true"));
    QVERIFY(mort.waitForFinished());
    QVERIFY(pidMort > 0);
    const QString abandonne = QStringLiteral(".Transactions-2024-01-01.db.%1.partiel").arg(pidMort);
    // Two living owners: this test process itself, and process 1, which runs as long as the system
    // does.
    const QStringList vivants = {QStringLiteral(".Transactions-2024-01-02.db.%1.partiel").arg(QCoreApplication::applicationPid()),
                                 QStringLiteral(".Transactions-2024-01-02.db.1.partiel")};
    // The "-journal" file is the one SQLite puts beside a database being written; it must go along
    // with its provisional file.
    for (const QString &nom : QStringList{abandonne, abandonne + QStringLiteral("-journal")} + vivants)
        toucher(QDir(dossier).filePath(nom));
    Sauvegarder(f.chemin(), QDate(2024, 1, 3));
    QStringList attendus = vivants;
    attendus << QStringLiteral("Transactions-2024-01-03.db");
    // Both lists are sorted, so only their contents are compared, not the folder's listing order.
    attendus.sort();
    QStringList presents = QDir(dossier).entryList(QDir::Files | QDir::Hidden);
    presents.sort();
    QCOMPARE(presents, attendus);
}

void TestSauvegarde::restaurationEnPlace() {
    FichierTest f;
    f.compte(1, QStringLiteral("A"));
    f.transaction(QStringLiteral("2024-01-01"), kDepot, 5, 1);
    const QString copie = Sauvegarder(f.chemin(), QDate(2024, 1, 1));
    f.transaction(QStringLiteral("2024-01-02"), kDepot, 6, 1);
    // Opened before the restore, when the database holds two transactions. Were the file replaced
    // by another under the same name, this connection would go on reading the old one; the count
    // of 1 shows that the content was rewritten in place.
    Base ouverte(f.chemin());  // le programme a le fichier ouvert
    CopierBaseVers(copie, f.chemin());
    Instruction i(ouverte, QStringLiteral("SELECT COUNT(*) FROM Transactions"));
    i.step();
    QCOMPARE(i.entier(0), 1);  // la connexion ouverte voit le contenu remis
    QCOMPARE(mode(f.chemin()), mode_t(0600));
}

void TestSauvegarde::publicationSansEcrasement() {
    QTemporaryDir d;
    const QString provisoire = d.filePath(QStringLiteral(".a.partiel")), cible = d.filePath(QStringLiteral("a.db"));
    CreerFichierPrive(provisoire);
    toucher(cible);
    QVERIFY_THROWS_EXCEPTION(Refus, PublierFichier(provisoire, cible));
    QFile f(cible);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("x"));
    // Creation follows the same rule as publication: a name already taken is refused.
    QVERIFY_THROWS_EXCEPTION(Refus, CreerFichierPrive(cible));
    QVERIFY(QFile::remove(cible));
    // The same provisional file now goes through, which also shows that the earlier refusal had
    // left it in place.
    PublierFichier(provisoire, cible);
    QVERIFY(QFileInfo::exists(cible));
    QVERIFY(!QFileInfo::exists(provisoire));
}

// Runs with a QCoreApplication and no graphical session; QProcess and applicationPid need nothing
// more.
QTEST_GUILESS_MAIN(TestSauvegarde)
#include "tst_sauvegarde.moc"
