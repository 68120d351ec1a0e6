// SPDX-License-Identifier: GPL-3.0-or-later
// Fichiers de données abîmés, étrangers ou étranges : le programme démarre avec un message
// clair en français ou montre ce qu'il peut, ne plante jamais et ne change jamais le fichier.
// Puis le fichier supprimé, en lecture seule ou verrouillé pendant que le programme tourne :
// l'action suivante le dit et le programme continue.
#include "aide_tests.h"
#include "boites_notees.h"
#include "frmKesmar.h"
#include "frmModifierTransaction.h"
#include "frmTransactions.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRadioButton>
#include <QSet>
#include <QtTest>

#include <cmath>
#include <functional>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Builds damaged, foreign or odd data files in a temporary directory, opens the main window on
// each, and checks whether it starts or refuses with a message box. A table of cases pairs a
// builder with the expected outcome, and one data-driven test builds, snapshots, opens, browses,
// closes and compares the bytes again. Three further tests start from a healthy file and then
// delete it, lock it or make it read-only. Message boxes land in a list that the tests read, so
// that list has to be emptied before an action whose boxes are counted. Helpers that fail while
// making a file stop the run.
QByteArray octets(const QString &chemin) {
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A short write or a failed open ends the whole run through qFatal, because a half-made file would
// make the test judge something other than its named case. The QFile closes when the function
// returns, so the bytes are complete when the caller opens the path.
void ecrire(const QString &chemin, const QByteArray &contenu) {
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(contenu) != contenu.size())
        qFatal("écriture de %s impossible", qPrintable(chemin));
}

// Un fichier ordinaire : deux comptes, deux catégories, quelques transactions sur deux ans.
void baseNormale(const QString &chemin) {
    // The file and its tables must exist before Base opens it with one argument. That connection
    // ends with this function, which lets octetsModifies read the finished bytes straight
    // afterwards.
    CreerBase(chemin);
    Base b(chemin);
    b.executer(QStringLiteral(
        "INSERT INTO Compte VALUES (1, 'Compte chèques'), (2, 'Épargne');"
        "INSERT INTO Categorie VALUES (1, 'Épicerie'), (2, 'Loyer');"
        "INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, MontantTransaction, "
        "idCompte, idCategorie) VALUES "
        "('2008-12-31', 'Loyer de décembre', 'Retrait', 850, 1, 2),"
        "('2009-05-11', 'Paie', 'Dépôt', 1200.5, 1, NULL),"
        "('2009-05-12', 'Marché', 'Retrait', 45.25, 1, 1),"
        "('2009-06-01', 'Virement', 'Dépôt', 300, 2, NULL);"));
}

// Les tables créées « par d'autres moyens » : colonnes sans type ni contrainte.
void baseLibre(const QString &chemin, const QString &sql) {
    // The second argument is passed as true where the path has no file yet; the calls on existing
    // files leave it out.
    Base b(chemin, true);
    // Columns without a declared type have no affinity in SQLite, so a text, blob, integer or null
    // is stored just as the caller writes it. IndexTransaction is the exception: INTEGER PRIMARY
    // KEY makes it the rowid, which must be a 64-bit integer. Account 1 is already there when the
    // caller's statements run, and nothing in this table would stop a second row with id 1.
    b.executer(QStringLiteral("CREATE TABLE Compte (id, nom); CREATE TABLE Categorie (id, nom);"
                              "CREATE TABLE Transactions (IndexTransaction INTEGER PRIMARY KEY, DateTransaction, "
                              "DetailsTransaction, TypeTransaction, MontantTransaction, idCompte, idCategorie);"
                              "INSERT INTO Compte VALUES (1, 'Compte chèques');") +
               sql);
}

// Un fichier ordinaire, puis ses octets passés à f.
void octetsModifies(const QString &chemin, const std::function<QByteArray(QByteArray)> &f) {
    // The database has to be complete and closed before its bytes are read. The result of f
    // replaces the whole content with truncation, so returning fewer bytes really shortens the
    // file.
    baseNormale(chemin);
    ecrire(chemin, f(octets(chemin)));
}

// Chooses the checks in the final switch of auDemarrage. Demarre asks for silence during the whole
// walk through the windows, not just at opening, while Refuse also fixes how the box's text
// begins.
enum class Attendu {
    Demarre,            // démarre sans aucune boîte
    DemarreAvecErreur,  // démarre, et une boîte « Erreur » dit ce qui n'a pas pu être lu
    Refuse,             // une boîte « Erreur » dit pourquoi le fichier ne peut pas servir
};

// The builder receives a path where nothing exists yet and must leave a closed file there, since
// its bytes are recorded right after it returns. The fragment is UTF-8 and is read for Refuse
// alone, so the other cases leave it empty.
struct Cas {
    const char *nom;
    std::function<void(const QString &)> fabriquer;
    Attendu attendu;
    const char *fragment;  // dans le texte de la boîte « Erreur » attendue
};

// The generator is seeded with the same value on each call, so a failure can be replayed with
// identical bytes. It also means that a 4096-byte result equals the first 4096 bytes of the
// 65536-byte one.
QByteArray auHasard(int taille) {
    QRandomGenerator alea(1234);
    QByteArray b(taille, '\0');
    for (char &c : b) c = static_cast<char>(alea.bounded(256));
    return b;
}

// Built once, on the first call, and then kept, so an index taken in auDemarrage_data still points
// at the same case in auDemarrage. A new case needs nothing more than an entry here.
const std::vector<Cas> &lesCas() {
    static const std::vector<Cas> cas = {
        {"zéro octet", [](const QString &c) { ecrire(c, {}); }, Attendu::Refuse, "le fichier est vide"},
        {"texte", [](const QString &c) { ecrire(c, QByteArray("Relevé de compte\nDate;Montant\n").repeated(200)); },
         Attendu::Refuse, "n'est pas une base de données SQLite"},
        {"octets au hasard", [](const QString &c) { ecrire(c, auHasard(65536)); }, Attendu::Refuse,
         "n'est pas une base de données SQLite"},
        {"en-tête SQLite seul", [](const QString &c) { ecrire(c, QByteArray("SQLite format 3", 16)); },
         Attendu::Refuse, "n'est pas une base de données SQLite"},
        {"tronqué à 100 octets", [](const QString &c) { octetsModifies(c, [](QByteArray b) { return b.left(100); }); },
         Attendu::Refuse, "endommagé"},
        {"tronqué à une page", [](const QString &c) { octetsModifies(c, [](QByteArray b) { return b.left(4096); }); },
         Attendu::Refuse, "endommagé"},
        {"tronqué à la moitié",
         [](const QString &c) { octetsModifies(c, [](QByteArray b) { return b.left(b.size() / 2); }); }, Attendu::Refuse,
         "endommagé"},
        // Le dernier octet d'une page : SQLite lit des zéros à sa place, tout reste lisible.
        {"tronqué d'un octet", [](const QString &c) { octetsModifies(c, [](QByteArray b) { return b.left(b.size() - 1); }); },
         Attendu::Demarre, ""},
        {"une page sur deux écrasée",
         [](const QString &c) {
             octetsModifies(c, [](QByteArray b) {
                 const QByteArray bruit = auHasard(4096);
                 // Starting at 4096 keeps the first block, with the SQLite header, intact, so the
                 // damage is met later than the format check. With 20480 bytes, the blocks at 4096
                 // and 12288 are overwritten, and 20480 stops the loop. The bound on p + 4096
                 // keeps the replacement from lengthening the file.
                 for (qsizetype p = 4096; p + 4096 <= b.size(); p += 4096 * 2) b.replace(p, 4096, bruit);
                 return b;
             });
         },
         Attendu::Refuse, "endommagé"},
        {"base d'un autre programme",
         [](const QString &c) {
             // The temporary Base is destroyed at the end of this statement, so the file is closed
             // before it is recorded. The file is valid SQLite; the refusal has to come from
             // looking for the tables.
             Base(c, true).executer(QStringLiteral("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT);"
                                                   "INSERT INTO moz_places VALUES (1, 'https://exemple.org');"));
         },
         Attendu::Refuse, "la table « Compte » est absente"},
        {"colonne manquante",
         [](const QString &c) {
             // Both other tables and six of the seven transaction columns are present, so the
             // message can only satisfy the case by naming the exact column that is lacking.
             Base(c, true).executer(QStringLiteral(
                 "CREATE TABLE Compte (id, nom); CREATE TABLE Categorie (id, nom);"
                 "CREATE TABLE Transactions (IndexTransaction INTEGER PRIMARY KEY, DateTransaction, TypeTransaction, "
                 "MontantTransaction, idCompte, idCategorie);"));
         },
         Attendu::Refuse, "la colonne « DetailsTransaction » de la table « Transactions » est absente"},
        {"Transactions est une vue",
         [](const QString &c) {
             // The view's column names are matched by position to a to g of table t: a becomes
             // IndexTransaction, b DateTransaction, c DetailsTransaction, and so on. Changing the
             // order in t would silently shift the values. The single row keeps account 1 and a
             // null category.
             Base(c, true).executer(QStringLiteral(
                 "CREATE TABLE Compte (id, nom); CREATE TABLE Categorie (id, nom);"
                 "CREATE TABLE t (a, b, c, d, e, f, g); INSERT INTO Compte VALUES (1, 'Compte chèques');"
                 "INSERT INTO t VALUES (1, '2009-05-11', 'x', 'Dépôt', 5, 1, NULL);"
                 "CREATE VIEW Transactions (IndexTransaction, DateTransaction, DetailsTransaction, TypeTransaction, "
                 "MontantTransaction, idCompte, idCategorie) AS SELECT * FROM t;"));
         },
         Attendu::Demarre, ""},
        {"colonnes d'autres types",
         [](const QString &c) {
             // Column affinity decides what is stored. 20090511 stays an integer in the date
             // column, '2009-05-11' cannot convert and stays text, and 2009.5 stays a real.
             // Numbers put into the TEXT id columns become text, so the account of row 5 is stored
             // as '1'. '1e308' still fits in a double, whereas '9e999' overflows to infinity when
             // read as a number. Category id 1.5 is not a whole number, so incoherences leaves it
             // out of the acceptable ids.
             Base(c, true).executer(QStringLiteral(
                 "CREATE TABLE Compte (id TEXT, nom BLOB); CREATE TABLE Categorie (id REAL, nom INTEGER);"
                 "CREATE TABLE Transactions (IndexTransaction INTEGER PRIMARY KEY, DateTransaction INTEGER, "
                 "DetailsTransaction BLOB, TypeTransaction BLOB, MontantTransaction TEXT, idCompte TEXT, idCategorie TEXT);"
                 "INSERT INTO Compte VALUES ('1', X'436f6d707465'), ('2', 42);"
                 "INSERT INTO Categorie VALUES (1.5, 7), (2, 'Loyer');"
                 "INSERT INTO Transactions VALUES (1, 20090511, X'00ff00', 'Dépôt', '12,50', '1', '1.5'),"
                 "(2, '2009-05-11', 'ok', CAST('Dépôt' AS BLOB), 'abc', '1', NULL),"
                 "(3, '2009-05-12', 'ok', 'Retrait', X'3132', 'un', 'deux'),"
                 "(4, 2009.5, 12, 'Dépôt', '1e308', '1', 2),"
                 "(5, '2009-05-13', NULL, 'Dépôt', '9e999', 1, NULL);"));
         },
         Attendu::Demarre, ""},
        {"dates Null ou mal formées",
         [](const QString &c) {
             // Row 11 alone has a plain date. The others cover a null, wrong separators, a word,
             // an empty text, a blob, an integer, a five-digit year, a negative year and a
             // trailing time. Row 8 uses full-width digits, which count as digits in Unicode
             // though they are not ASCII.
             baseLibre(c, QStringLiteral(
                              "INSERT INTO Transactions VALUES (1, NULL, 'a', 'Dépôt', 1, 1, NULL),"
                              "(2, '2009/05/11', 'b', 'Dépôt', 2, 1, NULL), (3, 'abc', 'c', 'Dépôt', 3, 1, NULL),"
                              "(4, '', 'd', 'Dépôt', 4, 1, NULL), (5, X'ff00', 'e', 'Dépôt', 5, 1, NULL),"
                              "(6, 20090511, 'f', 'Dépôt', 6, 1, NULL), (7, '99999-01-01', 'g', 'Dépôt', 7, 1, NULL),"
                              "(8, '２００９-05-11', 'h', 'Dépôt', 8, 1, NULL), (9, '-001-01-01', 'i', 'Dépôt', 9, 1, NULL),"
                              "(10, '2009-05-11 08:30:00', 'j', 'Retrait', 10, 1, NULL),"
                              "(11, '2009-05-11', 'k', 'Retrait', 11, 1, NULL);"));
         },
         Attendu::Demarre, ""},
        {"montant Null",
         [](const QString &c) {
             // One null for each direction, so neither type has a usable amount. In SQL, a SUM
             // over nulls alone gives null rather than 0.
             baseLibre(c, QStringLiteral("INSERT INTO Transactions VALUES (1, '2009-05-11', 'a', 'Dépôt', NULL, 1, NULL),"
                                         "(2, '2009-05-12', 'b', 'Retrait', NULL, 1, NULL);"));
         },
         Attendu::Demarre, ""},
        {"type inconnu",
         [](const QString &c) {
             // Apart from 'Virement' and the null, these are near misses of 'Dépôt': lower case,
             // no accents, a trailing space. SQLite's default comparison works on bytes and treats
             // each as a different text.
             baseLibre(c, QStringLiteral(
                              "INSERT INTO Transactions VALUES (1, '2009-05-11', 'a', 'Virement', 5, 1, NULL),"
                              "(2, '2009-05-12', 'b', 'dépôt', 6, 1, NULL), (3, '2009-05-13', 'c', NULL, 7, 1, NULL),"
                              "(4, '2009-05-14', 'd', 'Depot', 8, 1, NULL), (5, '2009-05-15', 'e', 'Dépôt ', 9, 1, NULL);"));
         },
         Attendu::Demarre, ""},
        {"détails énormes",
         [](const QString &c) {
             baseNormale(c);
             // The printf makes a million x, and replace turns each into 'détails ', eight
             // characters, so the details reach eight million characters, or nine million bytes
             // since é takes two in UTF-8. The name of account 2 grows to 100000 characters.
             Base(c).executer(QStringLiteral(
                 "INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, MontantTransaction, "
                 "idCompte) VALUES ('2009-07-01', replace(printf('%.*c', 1000000, 'x'), 'x', 'détails '), 'Dépôt', 1, 1);"
                 "UPDATE Compte SET nom = printf('%.*c', 100000, 'N') WHERE id = 2;"));
         },
         Attendu::Demarre, ""},
        {"clés au-delà de 32 bits",
         [](const QString &c) {
             // These keys collide if they are cut to 32 bits. 4294967297 is 2^32 + 1 and would
             // become account 1, 8589934593 would become category 1, and transaction 4294967301
             // would become 5, a key that another row holds. The largest 64-bit key would become
             // -1 and the smallest id 0. incoherences looks for such mix-ups.
             baseLibre(c, QStringLiteral(
                              "INSERT INTO Compte VALUES (4294967297, 'Compte géant'), (-9223372036854775808, 'Minimum');"
                              "INSERT INTO Categorie VALUES (8589934593, 'Catégorie géante');"
                              "INSERT INTO Transactions VALUES (4294967301, '2009-05-11', 'clé de 33 bits', 'Dépôt', 5, 1, NULL),"
                              "(5, '2009-05-11', 'clé 5', 'Dépôt', 6, 1, NULL),"
                              "(6, '2009-05-12', 'compte géant', 'Dépôt', 7, 4294967297, 8589934593),"
                              "(9223372036854775807, '2009-05-13', 'clé maximale', 'Retrait', 8, 1, NULL);"));
         },
         Attendu::Demarre, ""},
        {"texte non UTF-8",
         [](const QString &c) {
             // Casting a blob to TEXT keeps its bytes unchecked, which is how malformed UTF-8 gets
             // into text values. The date, details, type, account name and category name are each
             // affected.
             baseLibre(c, QStringLiteral(
                              "INSERT INTO Compte VALUES (2, CAST(X'c3e9c3' AS TEXT));"
                              "INSERT INTO Categorie VALUES (1, CAST(X'ff' AS TEXT));"
                              "INSERT INTO Transactions VALUES (1, CAST(X'32303039ff30352d3131' AS TEXT), "
                              "CAST(X'80808080' AS TEXT), CAST(X'44c3' AS TEXT), 5, 2, 1);"));
         },
         Attendu::Demarre, ""},
        {"noms Null et ids Null",
         [](const QString &c) {
             // Null ids sit beside a real category 0 that the transaction points to. Turning a
             // null id into 0 would offer 'sans id' under the id of 'id zéro', which incoherences
             // reports.
             baseLibre(c, QStringLiteral("INSERT INTO Compte VALUES (NULL, NULL), (3, NULL);"
                                         "INSERT INTO Categorie VALUES (NULL, 'sans id'), (0, 'id zéro');"
                                         "INSERT INTO Transactions VALUES (1, '2009-05-11', NULL, 'Dépôt', 5, NULL, 0);"));
         },
         Attendu::Demarre, ""},
        {"journal WAL", [](const QString &c) {
             baseNormale(c);
             // WAL mode is recorded in the file itself, so the program's later connection uses it
             // too and may create side files. SQLite removes them when the last connection closes,
             // hence the directory check after both objects are gone.
             Base(c).executer(QStringLiteral("PRAGMA journal_mode=WAL"));
         },
         Attendu::Demarre, ""},
    };
    return cas;
}

// Le programme lit tout ce qu'il sait montrer, comme le ferait un utilisateur qui parcourt
// chaque compte, chaque année et chaque transaction. Rend les boîtes montrées.
QStringList parcourir(ModBD &bd, BoitesNotees &boites, frmKesmar &w) {
    // Selecting an index that is already current sends no change signal, so the account chosen at
    // start-up is not read again on the first turn. An empty combo box skips the loop.
    for (int p = 0; p < w.cboCompte->count(); ++p) w.cboCompte->setCurrentIndex(p);
    w.mnuListerTransactions->trigger();
    frmTransactions *liste = w.fenetreListe();
    if (liste) {
        for (int a = 0; a < liste->cboAnnees->count(); ++a) {
            liste->cboAnnees->setCurrentIndex(a);
            // A copy, so the loop stays valid if opening a dialog rebuilds the store's own list.
            const std::vector<int> cles = bd.tabIndexTransaction;
            for (int cle : cles) {
                // The dialog takes no key: it finds its transaction through this shared field,
                // which therefore has to be set before Form_Load.
                bd.indexTransactionCourante = cle;
                frmModifierTransaction dialogue(bd, boites, liste);
                dialogue.Form_Load();
            }
        }
        // Runs after the loop, so the filter applies to the last year selected. The key handler is
        // called directly, after the text is in place.
        liste->txtFiltre->setText(QStringLiteral("é"));
        liste->txtFiltre_KeyDown(13);
    }
    // The list is not emptied on entry, so boxes shown while the window was loading are returned
    // as well.
    QStringList textes;
    for (const auto &b : boites.boites) textes << b.titre + QStringLiteral(" : ") + b.texte;
    return textes;
}

// Ce que le magasin rend correspond aux lignes du fichier : chaque compte et chaque catégorie
// proposés sont bien ceux de leur id, et chaque transaction listée se rouvre sous sa clé
// (sinon le dialogue modifierait ou supprimerait une autre ligne).
QStringList incoherences(const QString &chemin, ModBD &bd) {
    QStringList defauts;
    Base b(chemin);
    for (const char *table : {"Compte", "Categorie"}) {
        // Rebuilt for each table, from raw rows read over a second connection while the store
        // keeps its own. Each element joins id and name, so the right name under a wrong id is not
        // found.
        QSet<QString> lignes;
        Instruction i(b, QStringLiteral("SELECT id, nom FROM %1").arg(QLatin1String(table)));
        while (i.step()) {
            // L'id tel qu'une requête le retrouve : un entier, ou un texte ou un réel qui en est un.
            const Valeur id = i.colonne(0);
            // Nulls and blobs stay false. The text ' 1 ' passes once trimmed, the text '1.5' fails
            // to parse, the real 2.0 passes and the real 1.5 does not.
            bool entier = id.estEntier();
            if (id.estTexte()) id.versTexte().trimmed().toLongLong(&entier);
            if (id.estReel()) entier = id.versDouble() == std::trunc(id.versDouble());
            if (entier) lignes.insert(QString::number(id.versEntier()) + u'|' + TexteValeur(i.colonne(1)));
        }
        const auto entrees = QLatin1String(table) == QLatin1String("Compte") ? bd.LireComptes() : bd.LireCategories();
        // The check goes one way: an entry offered by the store must exist in the file, but a row
        // that the store leaves out is not a defect.
        for (const Entree &e : entrees)
            if (!lignes.contains(QString::number(e.id) + u'|' + e.nom))
                defauts << QStringLiteral("%1 proposé sous un autre id : %2").arg(QLatin1String(table)).arg(e.id);
    }
    for (const QString &annee : bd.LireAnnees())
        for (const LigneTransaction &l : bd.LireTransactions(annee.toInt(), QString())) {
            // With a key cut to 32 bits, 'clé de 33 bits' would reopen as 'clé 5' and the details
            // would differ. Going through TexteValeur lets nulls, blobs and numbers be compared
            // too.
            const auto t = bd.LireTransaction(l.indexTransaction);
            if (!t || TexteValeur(t->details) != TexteValeur(l.details) || TexteValeur(t->date) != TexteValeur(l.date))
                defauts << QStringLiteral("la clé %1 rouvre une autre ligne").arg(l.indexTransaction);
        }
    return defauts;
}

// Les capacités qui laissent root écrire partout, retirées le temps d'un essai.
class SansPasseDroit {
public:
    // An ordinary user has nothing to give up, so ok_ is true at once. For root, permission bits
    // would not stop a write, and the read-only test would prove nothing; if the capabilities
    // cannot be read or changed, ok_ stays false and the caller skips.
    SansPasseDroit() {
        if (::geteuid() != 0) {
            ok_ = true;
            return;
        }
        hdr_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &hdr_, avant_) != 0) return;
        // Version 3 of the call uses two 32-bit halves, and the three capabilities removed lie in
        // the first. The effective set alone is reduced: the permitted set keeps them, which is
        // what allows the destructor to put them back.
        __user_cap_data_struct sans[2] = {avant_[0], avant_[1]};
        sans[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        ok_ = ::syscall(SYS_capset, &hdr_, sans) == 0;
        retire_ = ok_;
    }
    ~SansPasseDroit() {
        if (retire_) ::syscall(SYS_capset, &hdr_, avant_);
    }
    bool ok() const { return ok_; }

private:
    __user_cap_header_struct hdr_{};
    __user_cap_data_struct avant_[2]{};
    bool ok_ = false;
    // Distinct from ok_, which is also true when nothing had to be removed. The destructor
    // restores the saved sets only if the constructor really changed them.
    bool retire_ = false;
};

// Un ajout par la fenêtre, avec des champs valides ; rend les boîtes montrées.
std::vector<BoitesNotees::Boite> ajouter(frmKesmar &w, BoitesNotees &boites) {
    // Emptied first, so the result belongs to this click alone. The result is a copy, which
    // survives later clearing. As the fields are valid, an error box has to concern the file.
    boites.boites.clear();
    w.txtDateTransaction->setText(QStringLiteral("2024-03-15"));
    w.txtMontantTransaction->setText(QStringLiteral("10"));
    w.cmdAjouterTransaction->click();
    return boites.boites;
}

// The size is tested before b[0] is read. Callers that index b[0] afterwards rely on QVERIFY2
// leaving the test when this returns false.
bool seule(const std::vector<BoitesNotees::Boite> &b, const QString &titre) {
    return b.size() == 1 && b[0].titre == titre;
}

QString texte(const std::vector<BoitesNotees::Boite> &b) {
    QStringList t;
    for (const auto &x : b) t << x.titre + QStringLiteral(" : ") + x.texte;
    return t.join(QStringLiteral(" | "));
}

}  // namespace

class TestMauvaisFichiers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void auDemarrage_data();
    void auDemarrage();
    void ficherSupprimePendantLExecution();
    void fichierVerrouillePendantLExecution();
    void lectureSeule_data();
    void lectureSeule();
};

// QLocale objects built without arguments take this locale, so the results do not depend on the
// machine's settings.
void TestMauvaisFichiers::initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

void TestMauvaisFichiers::auDemarrage_data() {
    QTest::addColumn<int>("cas");
    // The row carries an index rather than the case itself, which spares registering Cas with Qt's
    // type system.
    for (int i = 0; i < int(lesCas().size()); ++i) QTest::newRow(lesCas()[i].nom) << i;
}

void TestMauvaisFichiers::auDemarrage() {
    QFETCH(int, cas);
    const Cas &c = lesCas()[cas];
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("Transactions.db"));
    c.fabriquer(chemin);
    const QByteArray avant = octets(chemin);
    const QStringList fichiersAvant = QDir(dossier.path()).entryList(QDir::Files);

    bool demarre = false;
    QStringList vu;
    {
        // Destruction runs in reverse: the window goes before the boxes and the store it refers
        // to. The whole block ends before the bytes and the directory are compared, because open
        // connections could still hold side files.
        ModBD bd(chemin);
        BoitesNotees boites;
        frmKesmar w(bd, boites);
        demarre = w.Form_Load();
        // The two branches differ in form: after a start, each item is "title : text"; after a
        // refusal, it is the first box's bare text, which the startsWith check below depends on.
        vu = demarre ? parcourir(bd, boites, w) : QStringList{boites.boites.empty() ? QString() : boites.boites[0].texte};
        if (demarre) {
            try {
                const QStringList defauts = incoherences(chemin, bd);
                QVERIFY2(defauts.isEmpty(), qPrintable(defauts.join(u'\n')));
            } catch (const ErreurBD &e) {
                QVERIFY2(c.attendu == Attendu::DemarreAvecErreur, qPrintable(e.message()));
            }
        }
        for (const auto &b : boites.boites) {
            QCOMPARE(b.titre, QStringLiteral("Erreur"));
            QCOMPARE(b.icone, BoitesMessages::Icone::Avertissement);
        }
        // A refusal must be announced once, not repeated by later loading steps.
        if (!demarre) QCOMPARE(boites.boites.size(), std::size_t(1));
    }
    qInfo().noquote() << c.nom << (demarre ? QStringLiteral("→ démarre") : QStringLiteral("→ refusé"))
                      << (vu.isEmpty() ? QString() : QStringLiteral(": ") + vu.join(QStringLiteral(" | ")).left(300));

    // Jamais un octet changé, jamais un fichier laissé à côté.
    QVERIFY2(octets(chemin) == avant, "le fichier a changé");
    QCOMPARE(QDir(dossier.path()).entryList(QDir::Files), fichiersAvant);

    switch (c.attendu) {
    case Attendu::Demarre:
        QVERIFY(demarre);
        QVERIFY2(vu.isEmpty(), qPrintable(vu.join(u'\n')));
        break;
    case Attendu::DemarreAvecErreur:
        QVERIFY(demarre);
        QVERIFY(!vu.isEmpty());
        break;
    case Attendu::Refuse:
        QVERIFY(!demarre);
        // value(0) yields an empty string when the list is empty, so a refusal without a text
        // fails the check instead of reading out of range.
        QVERIFY2(vu.value(0).contains(QString::fromUtf8(c.fragment)), qPrintable(vu.value(0)));
        QVERIFY(vu.value(0).startsWith(QStringLiteral("Le fichier de données « ")));
        break;
    }
}

// Supprimé pendant que le programme tourne : l'ajout suivant le dit, rien ne s'écrit dans le vide.
void TestMauvaisFichiers::ficherSupprimePendantLExecution() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    ModBD bd(f.chemin());
    BoitesNotees boites;
    frmKesmar w(bd, boites);
    QVERIFY(w.Form_Load());
    // Linux lets an open file be removed, and a descriptor already held keeps working on the
    // nameless data. An add could then appear to succeed and be lost, so an error is required, and
    // the file must not be created anew.
    QVERIFY(QFile::remove(f.chemin()));
    const auto b = ajouter(w, boites);
    QVERIFY2(seule(b, QStringLiteral("Erreur")), qPrintable(texte(b)));
    QVERIFY2(b[0].texte.contains(QStringLiteral("supprimé ou déplacé")), qPrintable(b[0].texte));
    QVERIFY(!QFile::exists(f.chemin()));
    // Le programme continue : les montants se recalculent sans rien dire.
    boites.boites.clear();
    w.AfficherTotaux();
    QVERIFY2(boites.boites.empty(), qPrintable(boites.dernierTexte()));
}

// Verrouillé par un autre programme : l'action suivante le dit ; le verrou levé, tout repart.
void TestMauvaisFichiers::fichierVerrouillePendantLExecution() {
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.compte(2, QStringLiteral("Épargne"));
    f.transaction(QStringLiteral("2009-05-11"), kDepot, 100, 1);
    ModBD bd(f.chemin());
    BoitesNotees boites;
    frmKesmar w(bd, boites);
    QVERIFY(w.Form_Load());
    {
        Base autre(f.chemin());
        // An exclusive transaction on a second connection keeps others from reading as well as
        // writing in SQLite's rollback-journal mode, so both the add and the totals fail.
        autre.executer(QStringLiteral("BEGIN EXCLUSIVE"));
        const auto b = ajouter(w, boites);
        QVERIFY2(seule(b, QStringLiteral("Erreur")), qPrintable(texte(b)));
        QVERIFY2(b[0].texte.contains(QStringLiteral("verrouillé par un autre programme")), qPrintable(b[0].texte));
        // The failed add left its box in the list; without this, the next check would count two.
        boites.boites.clear();
        w.cboCompte->setCurrentIndex(1);  // les montants ne peuvent pas être lus non plus
        QVERIFY2(seule(boites.boites, QStringLiteral("Erreur")), qPrintable(texte(boites.boites)));
        QVERIFY(boites.boites[0].texte.contains(QStringLiteral("verrouillé")));
        autre.executer(QStringLiteral("ROLLBACK"));
    }
    const auto b = ajouter(w, boites);
    QVERIFY2(seule(b, QStringLiteral("Information")), qPrintable(texte(b)));
    // One row from the set-up plus the add made after the rollback: the add refused under the lock
    // left nothing behind.
    QCOMPARE(f.nbLignes(), 2);
}

void TestMauvaisFichiers::lectureSeule_data() {
    QTest::addColumn<bool>("desLeDepart");
    QTest::newRow("dès le départ") << true;
    QTest::newRow("pendant l'exécution") << false;
}

// En lecture seule (fichier et dossier) : le programme montre tout, l'ajout dit pourquoi il échoue.
void TestMauvaisFichiers::lectureSeule() {
    QFETCH(bool, desLeDepart);
    // Declared before FichierTest, so it is destroyed after it. The file's clean-up therefore runs
    // without the extra rights, which is one reason the permissions are given back by hand below.
    SansPasseDroit sans;
    if (!sans.ok()) QSKIP("root garde le droit d'écrire partout et ses capacités ne peuvent être retirées ici");
    FichierTest f;
    f.compte(1, QStringLiteral("Compte chèques"));
    f.transaction(QStringLiteral("2009-05-11"), kDepot, 100, 1);
    const QFileDevice::Permissions lecture = QFileDevice::ReadOwner | QFileDevice::ReadUser;
    const auto verrouiller = [&] {
        QFile::setPermissions(f.chemin(), lecture);
        // The directory keeps its execute bit so that the file can still be reached, but loses the
        // write bit, which also prevents a journal from being created beside the file.
        QFile::setPermissions(f.dossier(), lecture | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    };
    if (desLeDepart) verrouiller();
    const QByteArray avant = octets(f.chemin());
    ModBD bd(f.chemin());
    BoitesNotees boites;
    frmKesmar w(bd, boites);
    QVERIFY(w.Form_Load());
    QVERIFY2(boites.boites.empty(), qPrintable(texte(boites.boites)));
    QCOMPARE(w.lblNbDepots->text(), QStringLiteral("1"));
    if (!desLeDepart) verrouiller();
    const auto b = ajouter(w, boites);
    // Done before the assertions, since a failing QVERIFY2 leaves the function at once and the
    // temporary directory could then not be removed.
    QFile::setPermissions(f.dossier(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(f.chemin(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY2(seule(b, QStringLiteral("Erreur")), qPrintable(texte(b)));
    QVERIFY2(b[0].texte.contains(QStringLiteral("lecture seule")), qPrintable(b[0].texte));
    QCOMPARE(octets(f.chemin()), avant);
    // Le programme continue. Ouvert en lecture seule, il le reste jusqu'à la prochaine ouverture ;
    // sinon, les droits rendus, il enregistre aussitôt.
    boites.boites.clear();
    w.AfficherTotaux();
    QVERIFY2(boites.boites.empty(), qPrintable(texte(boites.boites)));
    const auto b2 = ajouter(w, boites);
    QVERIFY2(seule(b2, desLeDepart ? QStringLiteral("Erreur") : QStringLiteral("Information")), qPrintable(texte(b2)));
}

// The windows need a full application object, which QTEST_MAIN creates when Qt Widgets is in use.
QTEST_MAIN(TestMauvaisFichiers)
#include "tst_mauvais_fichiers.moc"
