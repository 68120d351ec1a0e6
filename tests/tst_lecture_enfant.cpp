// SPDX-License-Identifier: GPL-3.0-or-later
// L'ancien fichier lu dans un processus enfant : la réponse transportée fidèlement et vérifiée
// à l'arrivée ; un lecteur qui plante, dort, gonfle ou répond de travers ne laisse qu'une phrase
// et aucun fichier, par l'outil comme par la conversion du programme, qui reste utilisable.
#include "aide_tests.h"
#include "boites_notees.h"
#include "demarrage.h"
#include "frmKesmar.h"
#include "lecteurJet.h"
#include "lectureEnfant.h"
#include "mutations.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QtEndian>
#include <QtTest>

#include <bit>

using namespace kesmar;
using namespace kesmar::outil;
using namespace kesmar::test;

namespace {

// L'outil livré, et celui des tests, seul à obéir à KESMAR_ENFANT_ESSAI.
const QString kOutil = QStringLiteral(KESMAR_OUTIL_BASE);
const QString kOutilEssai = QStringLiteral(KESMAR_OUTIL_ESSAI);
QString fixture(const QString &nom) { return QStringLiteral(KESMAR_FIXTURES) + u'/' + nom; }

// A file that cannot be opened reads as empty. processusAvec() depends on this, as a process may
// end between the listing of /proc and the reading of its files.
QByteArray lire(const QString &chemin) {
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden entries and folders are listed too, so a temporary file left behind by a failed
// conversion makes the comparisons below fail.
QStringList contenu(const QString &dossier) {
    return QDir(dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Même sorte et même valeur, au bit près pour les réels.
bool identiques(const Valeur &a, const Valeur &b) {
    // Two nulls are identical, but a null is not identical to an empty text or to zero.
    if (a.estNull() || b.estNull()) return a.estNull() && b.estNull();
    // The kind is settled before any value is read: the integer 1 and the real 1.0 are different
    // here.
    if (a.estEntier() != b.estEntier() || a.estReel() != b.estReel() || a.estTexte() != b.estTexte()) return false;
    // An ordinary == would reject a NaN equal to itself and accept -0.0 for 0.0; comparing the 64
    // bits avoids both.
    if (a.estReel()) return std::bit_cast<quint64>(a.versDouble()) == std::bit_cast<quint64>(b.versDouble());
    if (a.estEntier()) return a.versEntier() == b.versEntier();
    return a.versTexte() == b.versTexte();
}

// L'empreinte de fin recalculée : pour fabriquer une réponse fausse dedans mais juste au bout.
QByteArray resceller(QByteArray r) {
    // The last eight bytes are the old seal and are dropped before computing. The steps must
    // follow those of the encoder: otherwise the resealed replies would be refused for their seal,
    // and the checks on their structure would no longer be exercised.
    r.chop(8);
    quint64 h = 0xcbf29ce484222325ull;
    qsizetype k = 0;
    // The body is taken in little-endian words of eight bytes, then byte by byte: 21 bytes make
    // two words and five single bytes.
    for (; k + 8 <= r.size(); k += 8) {
        h = (h ^ qFromLittleEndian<quint64>(r.constData() + k)) * 0x100000001b3ull;
        // A multiplication carries a difference only towards the higher bits; this shift brings it
        // back down to the lower ones.
        h ^= h >> 29;
    }
    // Without the cast, a byte such as 0xC3 could be sign-extended where char is signed, and would
    // change the upper bits of the sum too.
    for (; k < r.size(); ++k) h = (h ^ static_cast<unsigned char>(r[k])) * 0x100000001b3ull;
    // The length enters the sum as well, before the result is written little-endian whatever the
    // machine.
    h ^= static_cast<quint64>(r.size());
    char b[8];
    qToLittleEndian(h, b);
    return r + QByteArray(b, 8);
}

// Trouvé par le fuzzing : libmdb lit l'adresse 0 en lisant le catalogue (mdb_read_catalog →
// mdb_fetch_row → mdb_map_find_next), sauf garde.
const QString kCatalogueSansCarte = QStringLiteral(KESMAR_ENTREES_FUZZ "/regressions/import/catalogue-sans-carte-des-pages.mdb");

const QString kArret = QStringLiteral("La conversion de « %1 » a échoué. L'outil de conversion s'est arrêté en lisant ce fichier, "
                                      "qui est peut-être endommagé ; aucun fichier n'a été créé.");

// Les lecteurs que les tests rendent fautifs (voir LireMdbPourParent).
struct Essai {
    QString valeur;
    QStringList environnement;
};

// Each entry is cut at its first '=', and the rest is kept whole: "A=b=c" gives A the value "b=c".
// The variables are set in the test process itself, from which its children inherit them, so each
// call needs its retirerEnvironnement().
void poserEnvironnement(const QStringList &env) {
    for (const QString &v : env) qputenv(qPrintable(v.section(u'=', 0, 0)), v.section(u'=', 1).toUtf8());
}
// The variables are removed, not put back to an earlier value.
void retirerEnvironnement(const QStringList &env) {
    for (const QString &v : env) qunsetenv(qPrintable(v.section(u'=', 0, 0)));
}

struct Conversion {
    int code = -1;
    QString sortie, erreurs;
    QStringList fichiers;  // ce que le dossier contient après
};

// « importer » par l'outil donné, dans un dossier neuf, avec ces variables en plus ; le dossier
// est écrit « DOSSIER » dans les sorties, pour comparer deux conversions.
Conversion convertir(const QString &outil, const QString &fichier, const QStringList &environnement) {
    QTemporaryDir d;
    const QString ancien = d.filePath(QStringLiteral("Transactions.mdb"));
    if (!QFile::copy(fichier, ancien)) return {};
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &v : environnement) env.insert(v.section(u'=', 0, 0), v.section(u'=', 1));
    p.setProcessEnvironment(env);
    p.start(outil, {QStringLiteral("importer"), ancien, d.filePath(QStringLiteral("Transactions.db"))});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return {};
    Conversion c;
    c.code = p.exitCode();
    c.sortie = QString::fromUtf8(p.readAllStandardOutput()).replace(d.path(), QStringLiteral("DOSSIER"));
    c.erreurs = QString::fromUtf8(p.readAllStandardError()).replace(d.path(), QStringLiteral("DOSSIER"));
    c.fichiers = contenu(d.path());
    return c;
}

// Les processus encore en vie dont la ligne de commande contient ce texte.
int processusAvec(const QString &texte) {
    int n = 0;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString d = it.next();
        bool chiffre = false;
        // In /proc, the folders whose names are numbers are the processes; the others are skipped.
        QFileInfo(d).fileName().toInt(&chiffre);
        if (!chiffre) continue;
        QByteArray cmd = lire(d + QStringLiteral("/cmdline"));
        // The arguments are separated by null bytes in cmdline. Turning these into spaces lets a
        // caller search for a mode followed by its file, as it would be typed.
        cmd.replace('\0', ' ');
        const QByteArray etat = lire(d + QStringLiteral("/stat"));
        // State Z, right after the name in parentheses, marks a process that has ended but has not
        // been collected by its parent; it does not count as alive.
        if (cmd.contains(texte.toUtf8()) && !etat.contains(") Z ")) ++n;
    }
    return n;
}

}  // namespace

class TestLectureEnfant : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void reponseFidele();
    void reponseAbimeeRefusee_data();
    void reponseAbimeeRefusee();
    void lecteurFautifParLOutil_data();
    void lecteurFautifParLOutil();
    void outilLivreSansEssai_data() { lecteurFautifParLOutil_data(); }
    void outilLivreSansEssai();
    void variableAbsenteDesProgrammes_data();
    void variableAbsenteDesProgrammes();
    void fichiersGardes_data();
    void fichiersGardes();
    void lecteurBavardSurLaSortie();
    void conversionDuProgramme();
    void annulerArreteLesDeuxEnfants();
    void mutationsDesExemples();
};

void TestLectureEnfant::reponseFidele() {
    for (const QString &nom : {QStringLiteral("Transactions.mdb")}) {
        const AncienneBase a = LireAncienneBase(fixture(nom));
        const std::optional<AncienneBase> b = DecoderAncienneBase(EncoderAncienneBase(a));
        // QVERIFY leaves the function when it fails, so the accesses through b-> below never meet
        // an empty optional.
        QVERIFY(b);
        QCOMPARE(b->format, a.format);
        QCOMPARE(b->heuresIgnorees, a.heuresIgnorees);
        // The sizes are compared before the loops, which use the positions of a to index into b.
        QCOMPARE(b->comptes.size(), a.comptes.size());
        QCOMPARE(b->categories.size(), a.categories.size());
        QCOMPARE(b->transactions.size(), a.transactions.size());
        for (std::size_t k = 0; k < a.comptes.size(); ++k)
            QVERIFY(identiques(a.comptes[k].id, b->comptes[k].id) && identiques(a.comptes[k].nom, b->comptes[k].nom));
        for (std::size_t k = 0; k < a.categories.size(); ++k)
            QVERIFY(identiques(a.categories[k].id, b->categories[k].id) && identiques(a.categories[k].nom, b->categories[k].nom));
        for (std::size_t k = 0; k < a.transactions.size(); ++k) {
            const auto &x = a.transactions[k];
            const auto &y = b->transactions[k];
            QVERIFY2(identiques(x.index, y.index) && identiques(x.date, y.date) && identiques(x.details, y.details) &&
                         identiques(x.type, y.type) && identiques(x.montant, y.montant) && identiques(x.idCompte, y.idCompte) &&
                         identiques(x.idCategorie, y.idCategorie),
                     qPrintable(QStringLiteral("transaction %1").arg(k)));
        }
    }
    // Les valeurs que le fichier d'exemple n'a pas : textes vides, NaN, extrêmes.
    AncienneBase a;
    a.format = QStringLiteral("Jet 4");
    // The smallest 32-bit integer is paired with an empty text, which must come back as a text and
    // not as a null.
    a.comptes.push_back({Valeur(std::int64_t(-2147483648LL)), Valeur(QStringLiteral(""))});
    // The values follow the order index, date, details, type, amount, account, category. The
    // amount is a NaN and the category is -0.0, a real where an integer is usual: the kind has to
    // travel with the value, and both need the bitwise comparison of identiques().
    a.transactions.push_back({Valeur(std::int64_t(1)), Valeur(QStringLiteral("2024-02-29")), Valeur(), Valeur(QStringLiteral("Dépôt")),
                              Valeur(std::nan("")), Valeur(std::int64_t(9)), Valeur(-0.0)});
    const auto b = DecoderAncienneBase(EncoderAncienneBase(a));
    QVERIFY(b);
    QVERIFY(identiques(b->comptes[0].id, a.comptes[0].id) && identiques(b->comptes[0].nom, a.comptes[0].nom));
    QVERIFY(b->comptes[0].nom.estTexte());
    QVERIFY(b->transactions[0].details.estNull());
    QVERIFY(identiques(b->transactions[0].montant, a.transactions[0].montant));
    QVERIFY(identiques(b->transactions[0].idCategorie, a.transactions[0].idCategorie));
}

void TestLectureEnfant::reponseAbimeeRefusee_data() {
    QTest::addColumn<QByteArray>("reponse");
    AncienneBase a;
    a.format = QStringLiteral("Jet 4");
    a.comptes.push_back({Valeur(std::int64_t(1)), Valeur(QStringLiteral("Épargne"))});
    a.transactions.push_back({Valeur(std::int64_t(1)), Valeur(QStringLiteral("2024-01-02")), Valeur(QStringLiteral("Loyer")),
                              Valeur(QStringLiteral("Retrait")), Valeur(12.5), Valeur(std::int64_t(1)), Valeur()});
    const QByteArray juste = EncoderAncienneBase(a);
    // The untouched reply has to be accepted first; otherwise the refusals in the rows below would
    // prove nothing about the damage done.
    QVERIFY(DecoderAncienneBase(juste));
    const qsizetype entete = QByteArray("KESMAR-ANCIENNE-BASE 1\n").size();
    QTest::newRow("vide") << QByteArray();
    QTest::newRow("en-tête seul") << juste.left(entete);
    QTest::newRow("coupée d'un octet") << juste.chopped(1);
    QTest::newRow("coupée de moitié") << juste.left(juste.size() / 2);
    QTest::newRow("un octet de plus") << juste + 'x';
    QByteArray b = juste;
    // One bit is flipped in the middle and the seal is left alone, so the two no longer agree.
    b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 1);
    QTest::newRow("un bit changé") << b;
    b = juste;
    // Here the content is intact and the last byte of the seal is altered.
    b[b.size() - 1] = static_cast<char>(b[b.size() - 1] ^ 1);
    QTest::newRow("empreinte changée") << b;
    // replace() works in place, hence the copy, which keeps juste whole for the rows that follow.
    QTest::newRow("autre version") << QByteArray(juste).replace("BASE 1\n", "BASE 2\n");
    // Fausses dedans, empreinte recalculée : la structure elle-même est vérifiée.
    const qsizetype nbComptes = entete + 4 + 5 + 4;  // format « Jet 4 », heures ignorées
    b = juste;
    // The reply now announces a million accounts while a single one follows; the seal is right, so
    // it is the count that must be found false.
    qToLittleEndian<quint32>(1000000, b.data() + nbComptes);
    QTest::newRow("nombre de comptes gonflé") << resceller(b);
    b = juste;
    // The count takes bytes 36 to 39; byte 40 is the tag giving the kind of the first value, and 9
    // is not a known one.
    b[nbComptes + 4] = 9;
    QTest::newRow("étiquette inconnue") << resceller(b);
    // Les quatre premiers octets de « Épargne » remplacés : UTF-8 mal formé de chaque façon.
    const qsizetype e = juste.indexOf("\xc3\x89pargne");
    // Each replacement is exactly four bytes long, so the announced text length stays right and
    // only the UTF-8 check can refuse the reply: C3 89 70 61 becomes, for example, FF 89 70 61.
    // The literal "\xed\xa0\x80" "a" is split because the a would otherwise be read as part of the
    // hexadecimal escape.
    for (const auto &[nom, octets] : {std::pair{"octet impossible", "\xff\x89pa"}, std::pair{"forme trop longue", "\xc0\xafpa"},
                                      std::pair{"moitié de paire UTF-16", "\xed\xa0\x80" "a"},
                                      std::pair{"au-delà de U+10FFFF", "\xf4\x90\x80\x80"},
                                      std::pair{"suite coupée", "\xe2\x82pa"}, std::pair{"suite sans tête", "\x89\x89pa"}}) {
        b = juste;
        b.replace(e, 4, QByteArray(octets, 4));
        QTest::newRow(nom) << resceller(b);
    }
    b = juste;
    // The two bytes go in four bytes ahead of the eight-byte seal. The old seal is thus still at
    // the end, where resceller() removes it before sealing the longer body.
    b.insert(b.size() - 12, "zz");
    QTest::newRow("octets avant la fin") << resceller(b);
}

void TestLectureEnfant::reponseAbimeeRefusee() {
    QFETCH(QByteArray, reponse);
    QVERIFY(!DecoderAncienneBase(reponse));
    // Le même chemin accepte l'UTF-8 juste, quatre octets compris.
    AncienneBase a;
    // This text needs four bytes in UTF-8 for U+1F600, two for É and three for the euro sign;
    // U+1F600 is also a surrogate pair in QString. A decoder that refused everything would pass
    // the line above but fail here.
    a.comptes.push_back({Valeur(std::int64_t(1)), Valeur(QStringLiteral("\U0001F600 Épargne \u20AC"))});
    const auto b = DecoderAncienneBase(EncoderAncienneBase(a));
    QVERIFY(b);
    QCOMPARE(b->comptes[0].nom.versTexte(), QStringLiteral("\U0001F600 Épargne \u20AC"));
}

void TestLectureEnfant::lecteurFautifParLOutil_data() {
    QTest::addColumn<QString>("fichier");
    QTest::addColumn<QString>("essai");
    QTest::addColumn<QStringList>("environnement");
    // Ni plantage ni limite n'est attendu de l'outil lui-même : seule la phrase, code 3.
    const QString exemple = fixture(QStringLiteral("Transactions.mdb"));
    // This row alone uses a damaged file. The others start from the healthy example, so what stops
    // them comes from the requested mode and not from the content.
    QTest::newRow("libmdb qui plante") << kCatalogueSansCarte << "sans-garde" << QStringList{};
    QTest::newRow("lecteur qui dort") << exemple << "dormir" << QStringList{QStringLiteral("KESMAR_ENFANT_SANS_PROGRES_MS=300")};
    QTest::newRow("lecteur qui gonfle") << exemple << "gonfler" << QStringList{QStringLiteral("KESMAR_ENFANT_MEMOIRE_MO=300")};
    QTest::newRow("réponse coupée") << exemple << "tronquer" << QStringList{};
    QTest::newRow("réponse altérée") << exemple << "alterer" << QStringList{};
}

void TestLectureEnfant::lecteurFautifParLOutil() {
    QFETCH(QString, fichier);
    QFETCH(QString, essai);
    QFETCH(QStringList, environnement);
    QTemporaryDir d;
    const QString ancien = d.filePath(QStringLiteral("Transactions.mdb"));
    QVERIFY(QFile::copy(fichier, ancien));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KESMAR_ENFANT_ESSAI"), essai);
    for (const QString &v : environnement) env.insert(v.section(u'=', 0, 0), v.section(u'=', 1));
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(kOutilEssai, {QStringLiteral("importer"), ancien, d.filePath(QStringLiteral("Transactions.db"))});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), kCodeLecteurArrete);
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()), kArret.arg(ancien) + u'\n');
    QVERIFY(p.readAllStandardOutput().isEmpty());
    QCOMPARE(contenu(d.path()), QStringList{QStringLiteral("Transactions.mdb")});
    QVERIFY2(t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
}

void TestLectureEnfant::outilLivreSansEssai() {
    // L'outil livré ignore la panne demandée : il convertit ou refuse exactement comme sans elle.
    QFETCH(QString, fichier);
    QFETCH(QString, essai);
    QFETCH(QStringList, environnement);
    const Conversion sans = convertir(kOutil, fichier, environnement);
    const Conversion avec = convertir(kOutil, fichier, environnement + QStringList{QStringLiteral("KESMAR_ENFANT_ESSAI=") + essai});
    QVERIFY(sans.code == 0 || sans.code == 1);
    QCOMPARE(avec.code, sans.code);
    QCOMPARE(avec.sortie, sans.sortie);
    QCOMPARE(avec.erreurs, sans.erreurs);
    QCOMPARE(avec.fichiers, sans.fichiers);
}

void TestLectureEnfant::variableAbsenteDesProgrammes_data() {
    QTest::addColumn<QString>("programme");
    QTest::addColumn<bool>("essais");
    QTest::newRow("kesmar-base livré") << kOutil << false;
    QTest::newRow("kesmar livré") << QStringLiteral(KESMAR_PROGRAMME) << false;
    // Le témoin : la recherche trouve bien le nom là où il est.
    QTest::newRow("outil des tests") << kOutilEssai << true;
}

void TestLectureEnfant::variableAbsenteDesProgrammes() {
    // Le nom de la variable n'est même pas dans les programmes livrés : aucun ne peut la lire.
    QFETCH(QString, programme);
    QFETCH(bool, essais);
    const QByteArray octets = lire(programme);
    QVERIFY(!octets.isEmpty());
    QCOMPARE(octets.contains("KESMAR_ENFANT_ESSAI"), essais);
}

void TestLectureEnfant::fichiersGardes_data() {
    QTest::addColumn<QString>("fichier");
    // The rows come from the files found on disk: adding one to either folder is enough to have it
    // tested. The folder is part of the row name, so that two files of the same name remain
    // distinct.
    for (const char *sorte : {"import-enfant", "import"}) {
        QDirIterator it(QStringLiteral(KESMAR_ENTREES_FUZZ "/regressions/%1").arg(QLatin1String(sorte)), QDir::Files);
        while (it.hasNext()) {
            const QString f = it.next();
            QTest::addRow("%s/%s", sorte, qPrintable(QFileInfo(f).fileName())) << f;
        }
    }
}

void TestLectureEnfant::fichiersGardes() {
    // Les fichiers trouvés par le fuzzing, convertis pour de vrai : jamais de faute de l'outil.
    QFETCH(QString, fichier);
    QTemporaryDir d;
    const fuzz::Constat c = fuzz::EprouverConversion(kOutil, lire(fichier), d.path());
    // A conversion, a refusal or a stopped reader are all accepted here; a fault is the one
    // outcome that fails.
    QVERIFY2(c.fin != fuzz::Fin::Faute, qPrintable(c.detail));
}

void TestLectureEnfant::lecteurBavardSurLaSortie() {
    // libmdb écrit « Unrecognized format. » sur la sortie standard pour ce fichier : la réponse
    // de l'enfant n'en est pas salie, et le fichier se convertit.
    QTemporaryDir d;
    const fuzz::Constat c = fuzz::EprouverConversion(
        kOutil, lire(QStringLiteral(KESMAR_ENTREES_FUZZ "/regressions/import-enfant/libmdb-ecrit-sur-sa-sortie.mdb")), d.path());
    // Stricter than fichiersGardes(): a clean refusal would not do, the file has to be converted.
    QVERIFY2(c.fin == fuzz::Fin::Converti, qPrintable(c.detail));
}

void TestLectureEnfant::conversionDuProgramme() {
    // Au démarrage, la conversion d'un fichier qui arrête le lecteur : la phrase du programme,
    // aucun fichier ; puis le même processus convertit un bon fichier et ouvre sa fenêtre.
    QTemporaryDir d;
    const QString ancien = d.filePath(QStringLiteral("Transactions.mdb"));
    QVERIFY(QFile::copy(kCatalogueSansCarte, ancien));
    const QString chemin = d.filePath(QStringLiteral("Transactions.db"));
    BoitesNotees boites;
    boites.reponseOui = true;
    ConvertisseurProcessus conv(kOutilEssai);
    const QStringList env{QStringLiteral("KESMAR_ENFANT_ESSAI=sans-garde")};
    poserEnvironnement(env);
    const bool converti = PreparerFichierDonnees(chemin, boites, conv);
    retirerEnvironnement(env);
    QVERIFY(!converti);
    QCOMPARE(boites.boites.size(), std::size_t(2));
    QCOMPARE(boites.boites[1].titre, QStringLiteral("Erreur"));
    QCOMPARE(boites.boites[1].texte, QStringLiteral("La conversion de « %1 » a échoué.\n\n%2").arg(ancien, kLecteurArrete));
    QCOMPARE(contenu(d.path()), QStringList{QStringLiteral("Transactions.mdb")});

    // Avec sa garde, le lecteur refuse le même fichier en le disant.
    boites.boites.clear();
    QVERIFY(!PreparerFichierDonnees(chemin, boites, conv));
    QCOMPARE(boites.boites.size(), std::size_t(2));
    QCOMPARE(boites.boites[1].texte, QStringLiteral("La conversion de « %1 » a échoué.\n\nL'ancien fichier « %1 » est endommagé : "
                                                    "sa liste de tables est illisible.").arg(ancien));
    QCOMPARE(contenu(d.path()), QStringList{QStringLiteral("Transactions.mdb")});

    QFile::remove(ancien);
    QVERIFY(QFile::copy(fixture(QStringLiteral("Transactions.mdb")), ancien));
    boites.boites.clear();
    QVERIFY(PreparerFichierDonnees(chemin, boites, conv));
    ModBD bd(chemin);
    BoitesNotees boitesFenetre;
    frmKesmar fenetre(bd, boitesFenetre);
    QVERIFY(fenetre.Form_Load());
    QCOMPARE(fenetre.cboCompte->count(), 3);
}

void TestLectureEnfant::annulerArreteLesDeuxEnfants() {
    // « Annuler » arrête l'outil, et son lecteur part avec lui.
    QTemporaryDir d;
    const QString ancien = d.filePath(QStringLiteral("Transactions.mdb"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("Transactions.mdb")), ancien));
    ConvertisseurProcessus conv(kOutilEssai);
    bool vuLecteur = false;
    QTimer minuterie;
    minuterie.setInterval(20);
    QObject::connect(&minuterie, &QTimer::timeout, [&] {
        if (processusAvec(kModeLireMdb + u' ' + ancien) == 0) return;
        vuLecteur = true;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<QProgressDialog *>(w); p && p->isVisible()) {
                minuterie.stop();
                QPushButton *annuler = p->findChild<QPushButton *>();
                QVERIFY(annuler && annuler->text() == QLatin1String("Annuler"));
                annuler->click();
            }
    });
    minuterie.start();
    qputenv("KESMAR_ENFANT_ESSAI", "dormir");
    QString message;
    const bool converti = conv.Convertir(ancien, d.filePath(QStringLiteral("Transactions.db")), message);
    qunsetenv("KESMAR_ENFANT_ESSAI");
    QVERIFY(!converti);
    QVERIFY(vuLecteur);
    QCOMPARE(message, QStringLiteral("La conversion a été interrompue : aucun fichier n'a été créé."));
    QCOMPARE(contenu(d.path()), QStringList{QStringLiteral("Transactions.mdb")});
    QTRY_COMPARE_WITH_TIMEOUT(processusAvec(kModeLireMdb + u' ' + ancien), 0, 5000);
}

void TestLectureEnfant::mutationsDesExemples() {
    // Quelques dizaines de fichiers abîmés, toujours les mêmes : chacun converti pour de vrai.
    // ./dev fuzz en essaie des milliers.
    const QByteArray sains[] = {lire(fixture(QStringLiteral("Transactions.mdb"))), lire(fixture(QStringLiteral("SansMontant.mdb")))};
    QTemporaryDir d;
    int nb[4] = {0, 0, 0, 0};
    for (quint64 g = 1; g <= 40; ++g) {
        QString recette;
        // The seed picks the file as well as the damage: odd seeds start from SansMontant.mdb and
        // even ones from Transactions.mdb, twenty cases each.
        const QByteArray abime = fuzz::Muter(sains[g % 2], g, &recette);
        const fuzz::Constat c = fuzz::EprouverConversion(kOutil, abime, d.path());
        // The outcome serves as an index, so the order of fuzz::Fin must match the summary below:
        // converted, refused, stopped. Reordering the enumeration would mislabel these counts.
        ++nb[static_cast<int>(c.fin)];
        // The seed and the recipe appear in the message, which is enough to rebuild the damaged
        // file that failed.
        QVERIFY2(c.fin != fuzz::Fin::Faute, qPrintable(QStringLiteral("graine %1 (%2) : %3").arg(g).arg(recette, c.detail)));
    }
    qInfo("40 cas : %d convertis, %d refusés, %d enfants arrêtés", nb[0], nb[1], nb[2]);
    QVERIFY(nb[0] > 0 && nb[1] > 0);  // les deux chemins sont parcourus
}

// A full application is needed here, since two of the tests create widgets: the main window and
// the progress dialog.
QTEST_MAIN(TestLectureEnfant)
#include "tst_lecture_enfant.moc"
