// SPDX-License-Identifier: GPL-3.0-or-later
// Comptes et catégories dans le module de données : règles des noms, usage, suppression avec
// déplacement, rattachement d'un compte absent, soldes, dates invalides ; et les mêmes règles
// par kesmar-base (une seule écriture des règles pour les deux).
#include "aide_outil.h"
#include "aide_tests.h"
#include "comptes.h"
#include "tablesAnnexes.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Returns the SHA-256 of the file's bytes, or an empty array if it cannot be opened. Tests take it
// before and after a refused call: equal digests show that the refusal left the file as it was,
// down to the last byte, which comparing a few rows would not prove.
QByteArray empreinte(const QString &chemin) {
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Une colonne de toutes les transactions, par clé, relue à part (quote() garde les types).
QStringList colonne(const FichierTest &f, const QString &col) {
    // Opens a connection of its own instead of borrowing the test's ModBD, so the values come from
    // what was committed to the file.
    Base b(f.chemin());
    // A column name cannot be a bound parameter, so it is pasted into the SQL; callers pass
    // literals. The ordering by key lets expected lists be written in insertion order, and a null
    // account comes back as the text NULL.
    Instruction i(b, QStringLiteral("SELECT quote(%1) FROM Transactions ORDER BY IndexTransaction").arg(col));
    QStringList r;
    while (i.step()) r << i.texte(0);
    return r;
}

// Keeps the order of the entries, so a comparison with a list checks the sort as well as the
// content.
QStringList noms(const std::vector<Entree> &entrees) {
    QStringList r;
    for (const Entree &e : entrees) r << e.nom;
    return r;
}

// Comptes : Courant 1, Épargne 2 ; catégories : Loyer 1, Épicerie 3.
void remplir(const FichierTest &f) {
    // Several tests depend on these exact ids. The gap at category 2 is deliberate input: an added
    // category must get 4, not 2, and renaming category 2 must be refused as absent.
    f.compte(1, QStringLiteral("Courant"));
    f.compte(2, QStringLiteral("Épargne"));
    f.categorie(1, QStringLiteral("Loyer"));
    f.categorie(3, QStringLiteral("Épicerie"));
}

// Une table annexe déclarée qui nomme ce genre d'entrée, créée, avec une ligne qui nomme id.
// Faux si aucune table déclarée ne s'y prête (rien à vérifier alors).
bool ligneAnnexe(ModBD &bd, GenreEntree g, int id, QString *nomTable) {
    // Tries the declared tables in turn and stops at the first that accepts a row. nomTable is
    // written only on success, so the caller must test the result before using it.
    for (const TableAnnexe &t : TablesAnnexes()) {
        const QString &col = g == GenreEntree::Compte ? t.colonneCompte : t.colonneCategorie;
        if (col.isEmpty()) continue;
        try {
            // Table creation and insertion share one transaction, validated only once the INSERT
            // has gone through.
            TransactionBD tr(bd.base());
            AssurerTableAnnexe(bd.base(), t);
            // Les autres colonnes prennent une valeur de leur type quand elles en exigent une.
            QStringList cols, vals;
            // Reading the columns from the schema keeps this helper working for tables whose
            // layout it does not know. The name notnull is quoted because it is also an SQL
            // keyword.
            Instruction info(bd.base(), QStringLiteral("SELECT name, \"notnull\", type, pk FROM pragma_table_info('%1')").arg(t.nom));
            while (info.step()) {
                const QString nom = info.texte(0);
                if (nom == col) continue;
                // Nullable columns can be left out of the INSERT, and primary key columns are left
                // out too. What remains is NOT NULL and needs a value, or the row would be
                // rejected.
                if (info.entier(1) == 0 || info.entier(3) > 0) continue;
                cols << nom;
                // The filler depends on the declared type: 'x' when it contains TEXT, in any case,
                // and 1 otherwise.
                vals << (info.texte(2).contains(QLatin1String("TEXT"), Qt::CaseInsensitive) ? QStringLiteral("'x'")
                                                                                           : QStringLiteral("1"));
            }
            cols << col;
            vals << QString::number(id);
            // The column under test goes last in both lists, so names and values stay paired. With
            // a single required text column before it, this gives VALUES ('x',1) for id 1.
            bd.base().executer(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t.nom, cols.join(u','), vals.join(u',')));
            tr.valider();
            *nomTable = t.nom;
            return true;
        } catch (const ErreurBD &) {
            // A table whose constraints reject the filler values is no use here, so the next
            // declared table is tried.
            continue;
        }
    }
    return false;
}

}  // namespace

// Qt Test runs each private slot as a test, calling one that has a matching _data slot once per
// row of that table. The slots that touch a database each build their own FichierTest, so they can
// run alone or in any order; what they share is the locale set by initTestCase, which Qt calls
// first.
class TestComptes : public QObject {
    Q_OBJECT
private slots:
    // Fixes the default locale so that results depending on it do not vary with the settings of
    // the machine running the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void reglesDesNoms_data();
    void reglesDesNoms();
    void ajoutAvecSoldeDOuverture_data();
    void ajoutAvecSoldeDOuverture();
    void supprimerRefuseTantQuUtilisee();
    void supprimerEnDeplacant_data();
    void supprimerEnDeplacant();
    void deplacementRefuseNeChangeRien();
    void tablesAnnexesComptentEtSuivent();
    void rattacherUnCompteAbsent();
    void resumeDesComptes();
    void soldeTropGrand();
    void datesInvalides_data();
    void datesInvalides();
    void datesInvalidesSurPlusieursLignes_data();
    void datesInvalidesSurPlusieursLignes();
    void outilRattacher();
    void outilAideDeChaqueCommande_data();
    void outilAideDeChaqueCommande();
};

// Each row is one attempt to add or rename against the entries of remplir. The refus column holds
// a fragment of the expected sentence, so a row can check just the part that matters, such as
// which entry already holds the name.
void TestComptes::reglesDesNoms_data() {
    QTest::addColumn<int>("genre");     // 0 compte, 1 catégorie
    QTest::addColumn<int>("id");        // 0 : ajouter ; sinon renommer cet id
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("refus"); // vide : accepté
    const int compte = 0, categorie = 1;
    QTest::newRow("vide") << compte << 0 << "" << "Le nom ne peut pas être vide.";
    QTest::newRow("blancs") << compte << 0 << " \t " << "Le nom ne peut pas être vide.";
    QTest::newRow("tabulation dedans") << categorie << 0 << "Loy\ter" << "ni de tabulation";
    QTest::newRow("saut de ligne") << compte << 0 << "Compte\njoint" << "saut de ligne";
    // Names are compared without regard to case or, as the next row shows, accents. The message
    // must quote the stored spelling, not the one typed.
    QTest::newRow("même nom, autre casse") << compte << 0 << "COURANT" << "déjà pris par le compte 1 « Courant »";
    QTest::newRow("même nom sans accent") << compte << 0 << "epargne" << "déjà pris par le compte 2 « Épargne »";
    QTest::newRow("blancs autour") << compte << 0 << "  Épargne " << "déjà pris";
    QTest::newRow("catégorie prise") << categorie << 0 << "ÉPICERIE" << "déjà pris par la catégorie 3 « Épicerie »";
    // Accounts and categories are separate name spaces: account 1 is called Courant, yet a
    // category may take that name.
    QTest::newRow("nom de compte libre pour une catégorie") << categorie << 0 << "Courant" << "";
    QTest::newRow("nouveau") << compte << 0 << "Visa" << "";
    // An entry must not collide with itself. Account 2 is Épargne, so changing only its case or
    // its accent has to be accepted, although the same name would be refused for a new account.
    QTest::newRow("renommer en son nom accentué") << compte << 2 << "ÉPARGNE" << "";
    QTest::newRow("renommer en son nom sans accent") << compte << 2 << "epargne" << "";
    QTest::newRow("renommer en nom pris") << compte << 2 << "courant" << "déjà pris par le compte 1";
    QTest::newRow("renommer vide") << categorie << 1 << " " << "ne peut pas être vide";
    QTest::newRow("renommer un id absent") << compte << 9 << "Autre" << "Aucun compte n'a l'id 9.";
    // Category 2 falls in the gap left by remplir, between two existing ids, so a check against
    // the largest id alone would not catch it.
    QTest::newRow("renommer une catégorie absente") << categorie << 2 << "Autre" << "Aucune catégorie n'a l'id 2.";
}

void TestComptes::reglesDesNoms() {
    QFETCH(int, genre);
    QFETCH(int, id);
    QFETCH(QString, nom);
    QFETCH(QString, refus);
    FichierTest f;
    remplir(f);
    const GenreEntree g = genre == 0 ? GenreEntree::Compte : GenreEntree::Categorie;
    // Taken before the database is opened, so for refused rows the final comparison also requires
    // that opening and closing leave the bytes alone.
    const QByteArray avant = empreinte(f.chemin());
    {
        // The inner block destroys bd, and with it its hold on the file, before the digest is
        // taken again.
        ModBD bd(f.chemin());
        QVERIFY(bd.OuvrirBase());
        try {
            if (id == 0) {
                const std::int64_t nouveau = AjouterEntree(bd, g, nom);
                // Reached only if no Refus was thrown, so a row that expected a refusal fails
                // here. The same check follows the rename.
                QVERIFY2(refus.isEmpty(), "accepté à tort");
                // Jamais 0 ; après le plus grand.
                QCOMPARE(nouveau, g == GenreEntree::Compte ? 3 : 4);
                // The stored name is the typed one without its surrounding blanks.
                QCOMPARE(NomEntree(bd, g, nouveau), nom.trimmed());
            } else {
                RenommerEntree(bd, g, id, nom);
                QVERIFY2(refus.isEmpty(), "accepté à tort");
                QCOMPARE(NomEntree(bd, g, id), nom.trimmed());
            }
        } catch (const Refus &r) {
            // Fails in two cases: a refusal where the row expected success, and a refusal for
            // another reason than the expected one. The actual sentence is printed to tell them
            // apart.
            QVERIFY2(!refus.isEmpty() && r.phrase().contains(refus), qPrintable(r.phrase()));
            QVERIFY(r.phrase().endsWith(u'.'));
        }
    }
    // Accepted rows are skipped, since they do write to the file.
    if (!refus.isEmpty()) QCOMPARE(empreinte(f.chemin()), avant);
}

void TestComptes::ajoutAvecSoldeDOuverture_data() {
    QTest::addColumn<double>("montant");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("ligne");  // vide : aucune transaction
    // The expected text is the whole row joined by bars, with strings in SQL quotes. Account 3 is
    // the new one, after 1 and 2, and NULL says that the opening balance has no category.
    QTest::newRow("positif : un dépôt") << 1500.25 << "2024-01-01" << "'2024-01-01'|'Solde initial'|'Dépôt'|1500.25|3|NULL";
    // The sign is carried by the type and not by the amount: -80 becomes a Retrait of 80.0.
    QTest::newRow("négatif : un retrait positif") << -80.0 << "2023-12-31" << "'2023-12-31'|'Solde initial'|'Retrait'|80.0|3|NULL";
    QTest::newRow("zéro : rien") << 0.0 << "" << "";
}

void TestComptes::ajoutAvecSoldeDOuverture() {
    QFETCH(double, montant);
    QFETCH(QString, date);
    QFETCH(QString, ligne);
    FichierTest f;
    remplir(f);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    QCOMPARE(AjouterEntree(bd, GenreEntree::Compte, QStringLiteral("Visa"), SoldeOuverture{montant, date}), 3);
    // Read through a second connection while bd is still open, so the opening transaction must
    // already be committed when AjouterEntree returns.
    Base b(f.chemin());
    // In SQL, joining anything with NULL gives NULL. quote() turns a null category into the text
    // NULL and so keeps the rest of the row readable.
    Instruction i(b, QStringLiteral("SELECT quote(DateTransaction) || '|' || quote(DetailsTransaction) || '|' || "
                                    "quote(TypeTransaction) || '|' || quote(MontantTransaction) || '|' || idCompte || "
                                    "'|' || quote(idCategorie) FROM Transactions"));
    QStringList vues;
    while (i.step()) vues << i.texte(0);
    QCOMPARE(vues, ligne.isEmpty() ? QStringList() : QStringList{ligne});
}

void TestComptes::supprimerRefuseTantQuUtilisee() {
    FichierTest f;
    remplir(f);
    // The first two rows use both account 1 and category 1, which gives the count of 2 in both
    // messages. The third has account 2 and no category, so it must be counted in neither.
    f.transaction(QStringLiteral("2024-01-01"), kDepot, 10, 1, 1);
    f.transaction(QStringLiteral("2024-01-02"), kDepot, 10, 1, 1);
    f.transaction(QStringLiteral("2024-01-03"), kDepot, 10, 2);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    const QByteArray avant = empreinte(f.chemin());
    // Returns the sentence of the refusal, or an empty string when the deletion went through.
    // Another kind of exception is not caught and fails the test.
    const auto refus = [&](GenreEntree g, int id) {
        try {
            SupprimerEntree(bd, g, id);
        } catch (const Refus &r) {
            return r.phrase();
        }
        return QString();
    };
    QCOMPARE(refus(GenreEntree::Compte, 1),
             QStringLiteral("Le compte « Courant » (id 1) a encore 2 transactions : il n'est pas supprimé."));
    QCOMPARE(refus(GenreEntree::Categorie, 1),
             QStringLiteral("La catégorie « Loyer » (id 1) sert encore à 2 transactions : elle n'est pas supprimée."));
    QCOMPARE(refus(GenreEntree::Compte, 7), QStringLiteral("Aucun compte n'a l'id 7."));
    // Must stay before the next deletion, which succeeds and changes the file.
    QCOMPARE(empreinte(f.chemin()), avant);
    // No transaction uses category 3, so it is deleted; the empty string means that nothing was
    // refused.
    QCOMPARE(refus(GenreEntree::Categorie, 3), QString());
    QCOMPARE(noms(bd.LireCategories()), QStringList{QStringLiteral("Loyer")});
}

// The two lists give idCompte and idCategorie for the four transactions after the move, in key
// order. Both are checked for every row, so a move that also touched the other column would show.
void TestComptes::supprimerEnDeplacant_data() {
    QTest::addColumn<int>("genre");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("vers");  // -1 : aucune catégorie
    QTest::addColumn<QStringList>("comptes");
    QTest::addColumn<QStringList>("categories");
    // Transactions 1 and 2 go from account 1 to 2, the third was already there, and the fourth
    // keeps its absent account 9. The categories do not move.
    QTest::newRow("compte vers un autre") << 0 << 1 << 2 << QStringList{"2", "2", "2", "9"}
                                          << QStringList{"1", "NULL", "3", "1"};
    // Transaction 4 follows its category from 1 to 3 even though its account does not exist.
    QTest::newRow("catégorie vers une autre") << 1 << 1 << 3 << QStringList{"1", "1", "2", "9"}
                                              << QStringList{"3", "NULL", "3", "3"};
    QTest::newRow("catégorie vers aucune") << 1 << 1 << -1 << QStringList{"1", "1", "2", "9"}
                                           << QStringList{"NULL", "NULL", "3", "NULL"};
}

void TestComptes::supprimerEnDeplacant() {
    QFETCH(int, genre);
    QFETCH(int, id);
    QFETCH(int, vers);
    QFETCH(QStringList, comptes);
    QFETCH(QStringList, categories);
    FichierTest f;
    remplir(f);
    f.transaction(QStringLiteral("2024-01-01"), kDepot, 10, 1, 1);
    f.transaction(QStringLiteral("2024-01-02"), kRetrait, 4, 1);
    f.transaction(QStringLiteral("2024-01-03"), kDepot, 1, 2, 3);
    f.transaction(QStringLiteral("2024-01-04"), kDepot, 1, 9, 1);  // compte absent
    const GenreEntree g = genre == 0 ? GenreEntree::Compte : GenreEntree::Categorie;
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    // The data table holds plain integers, so -1 stands for no target and becomes nullopt here.
    const std::optional<std::int64_t> cible = vers < 0 ? std::nullopt : std::optional<std::int64_t>(vers);
    // Must be asked before the deletion, while the transactions still name the old entry. The keys
    // announced must be as many as the rows then moved.
    const auto cles = ClesDeplacees(bd, {g, Valeur(std::int64_t(id)), cible});
    const std::int64_t n = SupprimerEnDeplacant(bd, g, id, cible);
    QCOMPARE(n, static_cast<std::int64_t>(cles.size()));
    // In each row of the table exactly two transactions name the deleted entry: 1 and 2 for
    // account 1, 1 and 4 for category 1.
    QCOMPARE(n, 2);
    QCOMPARE(colonne(f, QStringLiteral("idCompte")), comptes);
    QCOMPARE(colonne(f, QStringLiteral("idCategorie")), categories);
    // One of the two entries is gone, and the next line checks that all four transactions remain.
    QCOMPARE(f.nbLignes(g == GenreEntree::Compte ? QStringLiteral("Compte") : QStringLiteral("Categorie")), 1);
    QCOMPARE(f.nbLignes(), 4);
}

void TestComptes::deplacementRefuseNeChangeRien() {
    FichierTest f;
    remplir(f);
    f.transaction(QStringLiteral("2024-01-01"), kDepot, 10, 1, 1);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    const QByteArray avant = empreinte(f.chemin());
    // Takes any callable, so each attempt below can be written in place; an empty result means
    // that nothing was refused.
    const auto refus = [&](auto &&ecriture) {
        try {
            ecriture();
        } catch (const Refus &r) {
            return r.phrase();
        }
        return QString();
    };
    // An entry cannot receive its own transactions, since it is about to be deleted.
    QVERIFY(refus([&] { SupprimerEnDeplacant(bd, GenreEntree::Compte, 1, 1); }).contains(QStringLiteral("ses propres")));
    QCOMPARE(refus([&] { SupprimerEnDeplacant(bd, GenreEntree::Compte, 1, 8); }), QStringLiteral("Aucun compte n'a l'id 8."));
    // Moving to nothing is allowed for a category but not for an account: the same nullopt is
    // accepted in supprimerEnDeplacant when the entry is a category.
    QVERIFY(!refus([&] { SupprimerEnDeplacant(bd, GenreEntree::Compte, 1, std::nullopt); }).isEmpty());
    QCOMPARE(refus([&] { SupprimerEnDeplacant(bd, GenreEntree::Categorie, 1, 5); }),
             QStringLiteral("Aucune catégorie n'a l'id 5."));
    // One digest covers the four refusals: had any of them written something before giving up, it
    // would differ.
    QCOMPARE(empreinte(f.chemin()), avant);
}

void TestComptes::tablesAnnexesComptentEtSuivent() {
    for (const GenreEntree g : {GenreEntree::Compte, GenreEntree::Categorie}) {
        FichierTest f;
        remplir(f);
        ModBD bd(f.chemin());
        QVERIFY(bd.OuvrirBase());
        QString table;
        // No declared table could hold a row naming this kind of entry, so there is nothing to
        // check for it; the other kind still gets its turn.
        if (!ligneAnnexe(bd, g, 1, &table)) continue;
        const TableAnnexe &t = TableAnnexeNommee(table);
        const QString col = g == GenreEntree::Compte ? t.colonneCompte : t.colonneCategorie;
        // Sans aucune transaction, la ligne annexe suffit à refuser la suppression.
        const Usage u = UsageEntree(bd, g, Valeur(std::int64_t(1)));
        QCOMPARE(u.transactions, 0);
        QVERIFY(u.utilisee());
        QVERIFY_THROWS_EXCEPTION(Refus, SupprimerEntree(bd, g, 1));
        // Le déplacement la met à jour dans la même écriture.
        SupprimerEnDeplacant(bd, g, 1, g == GenreEntree::Compte ? 2 : 3);
        // The table holds the single row put there by ligneAnnexe, so the first step reads it. It
        // named entry 1 and must now name the target, 2 for an account or 3 for a category.
        Instruction i(bd.base(), QStringLiteral("SELECT %1 FROM %2").arg(col, table));
        QVERIFY(i.step());
        QCOMPARE(i.entier(0), g == GenreEntree::Compte ? 2 : 3);
    }
    // Reports the test as skipped rather than passed when no declared table names an account or a
    // category.
    if (std::none_of(TablesAnnexes().begin(), TablesAnnexes().end(),
                     [](const TableAnnexe &t) { return !t.colonneCompte.isEmpty() || !t.colonneCategorie.isEmpty(); }))
        QSKIP("aucune table annexe ne nomme de compte ni de catégorie");
}

void TestComptes::rattacherUnCompteAbsent() {
    FichierTest f;
    remplir(f);
    f.transaction(QStringLiteral("2024-01-01"), kDepot, 10, 9, 0, QStringLiteral("perdue"));
    f.transaction(QStringLiteral("2024-01-02"), kRetrait, 3, 9, 0, QStringLiteral("perdue aussi"));
    f.transaction(QStringLiteral("2024-01-03"), kDepot, 1, 1);
    // Written in raw SQL to get a transaction whose account is NULL, a different case from an id
    // such as 9 that matches no account.
    f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction, TypeTransaction, MontantTransaction, idCompte) "
                         "VALUES ('2024-02-01', 'Dépôt', 5, NULL)"));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    QCOMPARE(bd.LireTransactions(2024, QString()).size(), std::size_t(1));  // la liste ne les voit pas
    // The old account is a Valeur rather than an integer so that it can also be Null.
    const auto refus = [&](const Valeur &de, std::int64_t vers) {
        try {
            RattacherTransactions(bd, de, vers);
        } catch (const Refus &r) {
            return r.phrase();
        }
        return QString();
    };
    const QByteArray avant = empreinte(f.chemin());
    // Only an absent account can be reattached. Account 1 has a transaction but exists, so its
    // rows must go through SupprimerEnDeplacant instead.
    QVERIFY(refus(Valeur(std::int64_t(1)), 2).contains(QStringLiteral("Le compte 1 « Courant » existe")));
    QCOMPARE(refus(Valeur(std::int64_t(8)), 2), QStringLiteral("Aucune transaction n'a le compte 8."));
    // The target has to exist, otherwise the transactions would pass from one absent account to
    // another.
    QCOMPARE(refus(Valeur(std::int64_t(9)), 4), QStringLiteral("Aucun compte n'a l'id 4."));
    QCOMPARE(empreinte(f.chemin()), avant);
    QCOMPARE(RattacherTransactions(bd, Valeur(std::int64_t(9)), 2), 2);
    QCOMPARE(RattacherTransactions(bd, Valeur(), 2), 1);  // sans compte (Null)
    // The three reattached transactions now appear in the list beside the one that was visible
    // from the start.
    QCOMPARE(bd.LireTransactions(2024, QString()).size(), std::size_t(4));
    QCOMPARE(colonne(f, QStringLiteral("idCompte")), (QStringList{"2", "2", "1", "2"}));
}

void TestComptes::resumeDesComptes() {
    FichierTest f;
    // Accounts are created in the order 3, 1, 2, so neither the ids nor the insertion order gives
    // the expected sort. The lowercase é adds a trap: a comparison by character code would put
    // épargne after Visa.
    f.compte(3, QStringLiteral("Visa"));
    f.compte(1, QStringLiteral("épargne"));
    f.compte(2, QStringLiteral("Courant"));
    f.transaction(QStringLiteral("2024-01-01"), kDepot, 0.1, 1);
    f.transaction(QStringLiteral("2024-01-02"), kDepot, 0.2, 1);
    f.transaction(QStringLiteral("2024-01-03"), kRetrait, 0.3, 1);
    // Counted in the number of transactions but not in the balance, which is why épargne expects 4
    // transactions and a balance of 0.
    f.transaction(QStringLiteral("2024-01-04"), QStringLiteral("Virement"), 50, 1);  // n'ajoute rien
    f.transaction(QStringLiteral("2024-01-05"), kRetrait, 12.5, 3);
    f.transaction(QStringLiteral("2024-01-06"), kDepot, 7, 9);
    f.transaction(QStringLiteral("2024-01-07"), kRetrait, 2, 9);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    const auto r = LireResumeComptes(bd);
    QCOMPARE(r.size(), std::size_t(4));
    QStringList vus;
    // Balances are whole ten-thousandths: a withdrawal of 12.5 gives -125000, and 7 - 2 for absent
    // account 9 gives 50000. The value -999 would show up in the text if a balance were missing.
    for (const ResumeCompte &c : r)
        vus << QStringLiteral("%1|%2|%3|%4").arg(c.nom).arg(c.absent).arg(c.nbTransactions).arg(c.solde ? *c.solde : -999);
    // L'ordre des sélecteurs (à la française), puis les comptes absents ; 0,1 + 0,2 − 0,3 = 0 exactement.
    QCOMPARE(vus, (QStringList{"Courant|0|0|0", "épargne|0|4|0", "Visa|0|1|-125000", "(compte n° 9 absent)|1|2|50000"}));
    QCOMPARE(r[3].id.versEntier(), 9);

    f.categorie(4, QStringLiteral("Loyer"));
    f.categorie(2, QStringLiteral("Auto"));
    f.sql(QStringLiteral("UPDATE Transactions SET idCategorie = 4 WHERE IndexTransaction <= 3"));
    // Category 8 does not exist. Unlike an absent account, it gets no line in the category
    // summary, while Auto, used by nothing, is listed with 0.
    f.sql(QStringLiteral("UPDATE Transactions SET idCategorie = 8 WHERE IndexTransaction = 4"));
    QStringList cats;
    for (const ResumeCategorie &c : LireResumeCategories(bd)) cats << QStringLiteral("%1|%2|%3").arg(c.nom).arg(c.id).arg(c.nbTransactions);
    QCOMPARE(cats, (QStringList{"Auto|2|0", "Loyer|4|3"}));
}

void TestComptes::soldeTropGrand() {
    // Deux dépôts dont la somme dépasse 64 bits de dix-millièmes : ce compte n'a pas de solde
    // (plutôt qu'un faux), les autres gardent le leur.
    FichierTest f;
    remplir(f);
    // Each deposit fits on its own: 6e14 is 6e18 ten-thousandths, below the limit of about
    // 9.22e18. Their sum, 1.2e19, is above it, so only the addition overflows.
    f.transaction(QStringLiteral("2024-01-01"), kDepot, 6e14, 1);
    f.transaction(QStringLiteral("2024-01-02"), kDepot, 6e14, 1);
    f.transaction(QStringLiteral("2024-01-03"), kDepot, 2.5, 2);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    const auto r = LireResumeComptes(bd);
    QCOMPARE(r.size(), std::size_t(2));
    QCOMPARE(r[0].nom, QStringLiteral("Courant"));
    // The balance is absent but the account stays in the summary, and its two transactions are
    // still counted.
    QVERIFY(!r[0].solde);
    QCOMPARE(r[0].nbTransactions, 2);
    QCOMPARE(r[1].solde, std::optional<std::int64_t>(25000));
}

// The date column is SQL source, quotes included, so a row can also supply NULL, a number or a
// blob. The accepted form is exactly YYYY-MM-DD as text, for a day that exists in the calendar.
void TestComptes::datesInvalides_data() {
    QTest::addColumn<QString>("date");  // texte SQL de la valeur
    QTest::addColumn<bool>("invalide");
    QTest::newRow("bonne") << "'2009-05-11'" << false;
    QTest::newRow("29 février bissextile") << "'2008-02-29'" << false;
    QTest::newRow("29 février non bissextile") << "'2009-02-29'" << true;
    QTest::newRow("mois 13") << "'2009-13-01'" << true;
    QTest::newRow("année 0000") << "'0000-01-01'" << true;
    QTest::newRow("Null") << "NULL" << true;
    QTest::newRow("vide") << "''" << true;
    QTest::newRow("jour d'abord") << "'11/05/2009'" << true;
    QTest::newRow("9 caractères") << "'2009-5-11'" << true;
    QTest::newRow("heure ajoutée") << "'2009-05-11 10:00'" << true;
    QTest::newRow("nombre") << "20090511" << true;
    QTest::newRow("chiffres pleine largeur") << "'２００９-05-11'" << true;
    QTest::newRow("blob") << "X'323030392D30352D3131'" << true;
}

void TestComptes::datesInvalides() {
    QFETCH(QString, date);
    QFETCH(bool, invalide);
    FichierTest f;
    remplir(f);
    f.transaction(QStringLiteral("2024-01-01"), kDepot, 1, 1);
    // The second transaction receives the tested value through raw SQL. The first keeps a good
    // date, so returning every row would fail too.
    f.transaction(QStringLiteral("2024-01-02"), kDepot, 1, 1);
    f.sql(QStringLiteral("UPDATE Transactions SET DateTransaction = %1 WHERE IndexTransaction = 2").arg(date));
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    QCOMPARE(TransactionsSansDateValide(bd), invalide ? std::vector<int>{2} : std::vector<int>{});
}

// Les dates sont jugées une fois par valeur distincte : chaque ligne d'une valeur refusée doit
// être retrouvée, telle qu'elle est dans le fichier, quelle que soit la colonne.
void TestComptes::datesInvalidesSurPlusieursLignes_data() {
    QTest::addColumn<QString>("preparation");  // SQL passé sur quatre lignes datées 2024-01-01 à 04
    QTest::addColumn<QList<int>>("attendues");
    // Takes a value and a list of keys. The closing semicolon lets several updates be joined into
    // one script, as the rows that need two spellings do.
    const QString maj = QStringLiteral("UPDATE Transactions SET DateTransaction = %1 WHERE IndexTransaction IN (%2);");
    QTest::newRow("une date refusée sur trois lignes") << maj.arg("'2009-02-30'", "1, 3, 4") << QList<int>{1, 3, 4};
    QTest::newRow("UTF-8 invalide") << maj.arg("CAST(X'323030392D30352DFF31' AS TEXT)", "2, 4") << QList<int>{2, 4};
    QTest::newRow("blobs égaux") << maj.arg("X'32303039'", "1, 2") << QList<int>{1, 2};
    // SQL holds 5 and 5.0 to be equal as numbers, so grouping equal values must not lose either
    // row.
    QTest::newRow("entier et réel égaux") << maj.arg("5", "1") + maj.arg("5.0", "3") << QList<int>{1, 3};
    QTest::newRow("textes qui ne diffèrent que par la casse") << maj.arg("'hier'", "1") + maj.arg("'HIER'", "2")
                                                               << QList<int>{1, 2};
    // The search must give the same answer when the file has no index on the dates.
    QTest::newRow("sans index des dates") << "DROP INDEX idx_transactions_date;" + maj.arg("'hier'", "3")
                                          << QList<int>{3};
    // Une colonne RTRIM tient « 2024-01-02 » et le même suivi d'un blanc pour égaux.
    QTest::newRow("colonne RTRIM, blanc après une bonne date")
        << "CREATE TABLE T (IndexTransaction INTEGER PRIMARY KEY AUTOINCREMENT, DateTransaction TEXT COLLATE RTRIM, "
           "DetailsTransaction TEXT, TypeTransaction TEXT, MontantTransaction REAL, idCompte INTEGER, "
           "idCategorie INTEGER); INSERT INTO T SELECT * FROM Transactions; DROP TABLE Transactions; "
           "ALTER TABLE T RENAME TO Transactions; CREATE INDEX idx_dates ON Transactions (DateTransaction);" +
               maj.arg("'2024-01-02 '", "3")
        << QList<int>{3};
    // The table is rebuilt with the same columns in the same order, because INSERT ... SELECT *
    // copies by position and must keep the keys. Under NOCASE, 'hier' and 'Hier' count as one
    // value, yet both transactions must be returned.
    QTest::newRow("colonne NOCASE") << "CREATE TABLE T (IndexTransaction INTEGER PRIMARY KEY, DateTransaction TEXT "
                                       "COLLATE NOCASE, DetailsTransaction TEXT, TypeTransaction TEXT, "
                                       "MontantTransaction REAL, idCompte INTEGER, idCategorie INTEGER); "
                                       "INSERT INTO T SELECT * FROM Transactions; DROP TABLE Transactions; "
                                       "ALTER TABLE T RENAME TO Transactions; "
                                       "CREATE INDEX idx_dates ON Transactions (DateTransaction);" +
                                           maj.arg("'hier'", "2") + maj.arg("'Hier'", "4")
                                    << QList<int>{2, 4};
}

void TestComptes::datesInvalidesSurPlusieursLignes() {
    QFETCH(QString, preparation);
    QFETCH(QList<int>, attendues);
    FichierTest f;
    remplir(f);
    for (int j = 1; j <= 4; ++j) f.transaction(QStringLiteral("2024-01-0%1").arg(j), kDepot, 1, 1);
    // Runs before ModBD opens the file, so the altered table is what the module finds on opening.
    f.sql(preparation);
    ModBD bd(f.chemin());
    QVERIFY(bd.OuvrirBase());
    const std::vector<int> cles = TransactionsSansDateValide(bd);
    // The lists are compared element by element, so the keys must come back in increasing order
    // and without duplicates.
    QCOMPARE(QList<int>(cles.begin(), cles.end()), attendues);
}

void TestComptes::outilRattacher() {
    FichierTest f;
    remplir(f);
    f.transaction(QStringLiteral("2024-01-01"), kDepot, 10, 9);
    f.transaction(QStringLiteral("2024-01-02"), kDepot, 10, 9);
    const auto args = [&](const QString &de, const QString &vers) {
        return QStringList{QStringLiteral("compte"), QStringLiteral("rattacher"), f.chemin(), de, vers};
    };
    const QByteArray avant = empreinte(f.chemin());
    // The exit codes tell failures apart: 1 for a request refused by the rules, as here where
    // account 1 exists, and 2 for arguments that cannot be used, such as « neuf » or a missing
    // target.
    Sortie s = lancer(args(QStringLiteral("1"), QStringLiteral("2")));
    QCOMPARE(s.code, 1);
    QVERIFY2(s.err.contains(QStringLiteral("existe")), qPrintable(s.err));
    // A refusal is a single line on the error output, without a trace or usage text after it.
    QCOMPARE(s.err.count(u'\n'), 1);
    QCOMPARE(lancer(args(QStringLiteral("9"), QStringLiteral("5"))).err, QStringLiteral("Aucun compte n'a l'id 5.\n"));
    QCOMPARE(lancer(args(QStringLiteral("neuf"), QStringLiteral("1"))).code, 2);
    QCOMPARE(lancer({QStringLiteral("compte"), QStringLiteral("rattacher"), f.chemin(), QStringLiteral("9")}).code, 2);
    // Covers the four failed runs above, so it has to come before the run that succeeds.
    QCOMPARE(empreinte(f.chemin()), avant);
    s = lancer(args(QStringLiteral("9"), QStringLiteral("2")));
    QCOMPARE(s.code, 0);
    QCOMPARE(s.out, QStringLiteral("2 transactions du compte absent n° 9 rattachées au compte 2 « Épargne ».\n"));
    QCOMPARE(colonne(f, QStringLiteral("idCompte")), (QStringList{"2", "2"}));
    // Plus rien d'absent : « verifier » ne signale plus de compte inexistant.
    s = lancer({QStringLiteral("verifier"), f.chemin()});
    QVERIFY2(!s.out.contains(QStringLiteral("compte inexistant")), qPrintable(s.out));
}

void TestComptes::outilAideDeChaqueCommande_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("usages");
    QTest::newRow("verifier --help") << QStringList{"verifier", "--help"}
                                     << QStringList{"Usage : kesmar-base verifier [--complet] [--reparer] FICHIER"};
    // --help wins wherever it stands: F is only a placeholder name and the export must not be
    // attempted.
    QTest::newRow("après d'autres arguments") << QStringList{"exporter", "F", "--help"}
                                              << QStringList{"Usage : kesmar-base exporter [--tableur] [--annee AAAA] [--compte ID] FICHIER [SORTIE.csv]"};
    QTest::newRow("-h") << QStringList{"creer", "-h"} << QStringList{"Usage : kesmar-base creer FICHIER"};
    // One command name is the beginning of the other, so matching by prefix would mix their
    // usages. This row expects the single line of comptes, the last one the four actions of
    // compte.
    QTest::newRow("comptes, pas compte") << QStringList{"comptes", "--help"}
                                         << QStringList{"Usage : kesmar-base comptes FICHIER"};
    QTest::newRow("toutes les actions de compte")
        << QStringList{"compte", "--help"}
        << QStringList{"Usage : kesmar-base compte ajouter FICHIER NOM", "Usage : kesmar-base compte renommer FICHIER ID NOM",
                       "Usage : kesmar-base compte supprimer FICHIER ID",
                       "Usage : kesmar-base compte rattacher FICHIER ANCIEN_ID NOUVEL_ID"};
}

void TestComptes::outilAideDeChaqueCommande() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, usages);
    const Sortie s = lancer(args);
    QCOMPARE(s.code, 0);
    // Help that was asked for is a normal result: it goes to standard output with code 0 and
    // leaves the error output empty.
    QVERIFY(s.err.isEmpty());
    QStringList vus;
    // Keeps only the usage lines, in the order printed, so descriptions can be reworded without
    // breaking the test.
    for (const QString &l : s.out.split(u'\n'))
        if (l.startsWith(QLatin1String("Usage : "))) vus << l;
    QCOMPARE(vus, usages);
    // Chaque usage est suivi de sa description.
    QVERIFY(s.out.count(u'\n') > usages.size());
    // Sans --help, la même commande reste une commande.
    QCOMPARE(lancer({QStringLiteral("--help")}).out.contains(QStringLiteral("compte rattacher FICHIER ANCIEN_ID NOUVEL_ID")),
             true);
}

// Builds a main without a graphical application, so the tests need no display. The .moc include
// that follows is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestComptes)
#include "tst_comptes.moc"
