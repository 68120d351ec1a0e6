// SPDX-License-Identifier: GPL-3.0-or-later
// Fenêtre principale : démarrage, panneau des montants et ajout d'une transaction.
#include "aide_tests.h"
#include "boites_notees.h"
#include "frmKesmar.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <sqlite3.h>

#include <chrono>
#include <future>
#include <thread>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Un fichier à deux comptes (triés : « chèques » avant « Épargne ») et deux catégories.
struct Montage {
    // The order of the members matters: the window uses `bd` and `boites`, so it is declared last
    // and destroyed first. Nothing opens the database here, which leaves that to Form_Load and
    // lets a test damage or remove the file beforehand.
    FichierTest f;
    ModBD bd{f.chemin()};
    BoitesNotees boites;
    std::unique_ptr<frmKesmar> w;

    // The ids are deliberately out of step with the names: the sorted lists give accounts 3 then
    // 7, and categories 2 then 5, since Épicerie sorts before Loyer in spite of its accent.
    // Account 3 has 100 - 30 = 70 left and account 7 has 1000. With `false`, the file has neither
    // accounts nor categories.
    explicit Montage(bool avecComptes = true) {
        if (avecComptes) {
            f.compte(7, QStringLiteral("Épargne"));
            f.compte(3, QStringLiteral("chèques"));
            f.categorie(5, QStringLiteral("Loyer"));
            f.categorie(2, QStringLiteral("Épicerie"));
            f.transaction("2009-01-10", kDepot, 100, 3);
            f.transaction("2009-02-10", kRetrait, 30, 3);
            f.transaction("2008-05-01", kDepot, 1000, 7);
        }
    }
    // Shows the window only if Form_Load succeeds and passes its result on, so the failure tests
    // can use it too. The window is made active because the focus and shortcut tests depend on it.
    bool demarrer() {
        w = std::make_unique<frmKesmar>(bd, boites);
        const bool ok = w->Form_Load();
        if (ok) {
            w->show();
            QApplication::setActiveWindow(w.get());
        }
        return ok;
    }
    // Lignes de Transactions, lues sur une connexion à part.
    QStringList lignes() const {
        // A separate connection sees only what has been committed, so a row found here has really
        // been saved. It also needs the file to be readable: calling this while another connection
        // holds an exclusive lock would fail.
        Base b(f.chemin());
        // quote() turns a missing category into the word NULL, which keeps it apart from an empty
        // text. Ordering by index puts the most recently added row last, and the tests count on
        // that when they call last().
        Instruction i(b, QStringLiteral("SELECT DateTransaction, DetailsTransaction, TypeTransaction, "
                                        "MontantTransaction, idCompte, quote(idCategorie) FROM Transactions "
                                        "ORDER BY IndexTransaction"));
        QStringList r;
        while (i.step())
            r << QStringList{i.texte(0), i.texte(1), i.texte(2), QString::number(i.reel(3), 'g', 17),
                             QString::number(i.entier(4)), i.texte(5)}
                     .join(u'|');
        return r;
    }
};

}  // namespace

// Each test works on a new Montage, so neither the file nor the recorded message boxes carry over.
// The tests move from start-up and its failures to the keyboard, then to adding a transaction:
// what is accepted, what is refused, and what remains when the database is locked or a table is
// missing.
class TestFenetrePrincipale : public QObject {
    Q_OBJECT
private slots:
    // The panel is expected to write 999,5 with a comma, so the French locale is set before each
    // test and data row, then replaced by C in cleanup so that it does not outlive the test.
    void init() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void etatAuDemarrage();
    void panneauLuUneFoisAuDemarrage();
    void changerDeCompteRecalcule();
    void sansCompte();
    void demarrageManque_data();
    void demarrageManque();
    void ordreDeTabulation();
    void entreeNAjoutePas();
    void ajout_data();
    void ajout();
    void ajoutParAltA();
    void ajoutEchoueSansRienPerdre_data();
    void ajoutEchoueSansRienPerdre();
    void verrouAttenduPuisSignale_data();
    void verrouAttenduPuisSignale();
    void ajoutStockeLeCompteAffiche();
};

void TestFenetrePrincipale::etatAuDemarrage() {
    Montage m;
    QVERIFY(m.demarrer());
    frmKesmar &w = *m.w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Transactions bancaires"));
    QCOMPARE(w.txtDateTransaction->text(), DateDuJour());
    QCOMPARE(w.txtDateTransaction->maxLength(), 10);
    QCOMPARE(w.txtMontantTransaction->text(), QStringLiteral("0"));
    QVERIFY(w.optDepot->isChecked());
    QVERIFY(!w.optRetrait->isChecked());
    QCOMPARE(w.cboCompte->count(), 2);
    QCOMPARE(w.cboCompte->currentText(), QStringLiteral("chèques"));
    // Two categories and the blank entry placed before them, which stands for no category.
    QCOMPARE(w.cboCategorie->count(), 3);
    QCOMPARE(w.cboCategorie->currentIndex(), 0);
    QCOMPARE(w.cboCategorie->currentText(), QStringLiteral(" "));
    QCOMPARE(w.cboCategorie->itemText(1), QStringLiteral("Épicerie"));
    QCOMPARE(w.lblTotalDepots->text(), QStringLiteral("100"));
    QCOMPARE(w.lblTotalRetraits->text(), QStringLiteral("30"));
    QCOMPARE(w.lblTotalRestant->text(), QStringLiteral("70"));
    QCOMPARE(w.lblNbDepots->text(), QStringLiteral("1"));
    QCOMPARE(w.lblNbRetraits->text(), QStringLiteral("1"));
    // Both accounts together, 70 + 1000, while the other labels concern the selected account
    // alone. The first date likewise ignores the older transaction of account 7, from 2008.
    QCOMPARE(w.lblTotalDesComptes->text(), QStringLiteral("1070"));
    QCOMPARE(w.lblDateFirstTransaction->text(), QStringLiteral("2009-01-10"));
    // These ids run parallel to the entries of the two selectors: position 0 of the accounts is id
    // 3, and the blank category is paired with 0.
    QCOMPARE(m.bd.tabIdCompte, std::vector<int>({3, 7}));
    QCOMPARE(m.bd.tabIdCategorie, std::vector<int>({0, 2, 5}));
    QVERIFY(!m.bd.modificationsFaites);
    QVERIFY(w.cmdAjouterTransaction->isEnabled());
    // Focus arrives through the event loop after the window is shown, hence the retries where the
    // other checks read the value at once.
    QTRY_COMPARE(QApplication::focusWidget(), w.txtDateTransaction);
    QVERIFY(m.boites.boites.empty());
    // Taille fixe, sans bouton d'agrandissement.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w.centralWidget()->size(), QSize(523, 297));
}

void TestFenetrePrincipale::panneauLuUneFoisAuDemarrage() {
    // Le panneau lit toutes les lignes (« Total des comptes ») : au démarrage il n'est lu
    // qu'une fois, le premier compte choisi sans déclencher un second calcul. Les instructions
    // gardées par la connexion disent combien de fois chacune a tourné.
    Montage m;
    QVERIFY(m.demarrer());
    QCOMPARE(m.w->lblTotalDesComptes->text(), QStringLiteral("1070"));
    int lectures = 0;
    // Walks through the statements still prepared on the program's own connection; a null pointer
    // asks for the first one. The checks of this test avoid `lignes()`, though its separate
    // connection would not be counted here anyway.
    for (sqlite3_stmt *st = sqlite3_next_stmt(m.bd.base().handle(), nullptr); st;
         st = sqlite3_next_stmt(m.bd.base().handle(), st)) {
        const QString sql = QString::fromUtf8(sqlite3_sql(st));
        if (!sql.contains(QLatin1String("From Transactions"), Qt::CaseInsensitive)) continue;
        ++lectures;
        // The counter gives the number of runs since the statement was prepared, and the final 0
        // reads it without resetting it. A second calculation of the panel would bring it to 2.
        QVERIFY2(sqlite3_stmt_status(st, SQLITE_STMTSTATUS_RUN, 0) == 1, qPrintable(sql));
    }
    // Without this check, a loop that met no matching statement would pass without having verified
    // anything.
    QVERIFY(lectures > 0);
}

void TestFenetrePrincipale::changerDeCompteRecalcule() {
    Montage m;
    QVERIFY(m.demarrer());
    // Selecting Épargne is enough to refresh the panel; its only transaction so far is the deposit
    // of 1000.
    m.w->cboCompte->setCurrentIndex(1);
    QCOMPARE(m.w->lblTotalDepots->text(), QStringLiteral("1000"));
    QCOMPARE(m.w->lblNbRetraits->text(), QStringLiteral("0"));
    QCOMPARE(m.w->lblTotalRestant->text(), QStringLiteral("1000"));
    QCOMPARE(m.w->lblDateFirstTransaction->text(), QStringLiteral("2008-05-01"));
    // Le panneau relit la base à chaque fois : rien n'est gardé en cache.
    m.f.transaction("2007-01-01", kRetrait, 0.5, 7);
    // Goes to the other account and back, because setting an index that is already current sends
    // no signal and would leave the panel as it was. The new withdrawal gives 1000 - 0.5, and its
    // date becomes the earliest.
    m.w->cboCompte->setCurrentIndex(0);
    m.w->cboCompte->setCurrentIndex(1);
    QCOMPARE(m.w->lblTotalRestant->text(), QStringLiteral("999,5"));
    QCOMPARE(m.w->lblDateFirstTransaction->text(), QStringLiteral("2007-01-01"));
}

// A file without accounts is not an error: the window opens, with no message, but adding is
// disabled. The totals are left empty, not zero, and the date shows a row of zeros.
void TestFenetrePrincipale::sansCompte() {
    Montage m(false);
    QVERIFY(m.demarrer());
    QCOMPARE(m.w->cboCompte->count(), 0);
    QCOMPARE(m.w->cboCompte->currentIndex(), -1);
    // Not even the blank entry is there, unlike a start with accounts.
    QCOMPARE(m.w->cboCategorie->count(), 0);
    QVERIFY(!m.w->cmdAjouterTransaction->isEnabled());
    QCOMPARE(m.w->lblTotalDepots->text(), QString());
    QCOMPARE(m.w->lblDateFirstTransaction->text(), QStringLiteral("0000-00-00"));
    m.w->cmdAjouterTransaction_Click();  // même appelé, rien ne se passe
    QVERIFY(m.boites.boites.empty());
    QCOMPARE(m.f.nbLignes(), 0);
}

void TestFenetrePrincipale::demarrageManque_data() {
    QTest::addColumn<QString>("sql");  // vide : fichier absent
    QTest::addColumn<QString>("cause");
    QTest::newRow("fichier absent") << QString() << "n'existe pas";
    QTest::newRow("table absente") << "DROP TABLE Categorie" << "la table « Categorie » est absente";
}

// The damage is done before `demarrer()`, which opens the database, and the start must then fail
// with exactly one box.
void TestFenetrePrincipale::demarrageManque() {
    QFETCH(QString, sql);
    QFETCH(QString, cause);
    Montage m;
    if (sql.isEmpty()) {
        QVERIFY(QFile::remove(m.f.chemin()));
    } else {
        m.f.sql(sql);
    }
    QVERIFY(!m.demarrer());
    QCOMPARE(m.boites.boites.size(), std::size_t(1));
    QCOMPARE(m.boites.boites[0].titre, QStringLiteral("Erreur"));
    QCOMPARE(m.boites.boites[0].icone, BoitesMessages::Icone::Avertissement);
    // Le fichier nommé une fois, la cause ensuite.
    QCOMPARE(m.boites.dernierTexte().count(m.f.chemin()), 1);
    QVERIFY2(m.boites.dernierTexte().contains(cause), qPrintable(m.boites.dernierTexte()));
    // SQLite can create a missing file when opening it. The check makes sure that a failed start
    // has not left an empty database behind at that path.
    if (sql.isEmpty()) QVERIFY(!QFile::exists(m.f.chemin()));
}

void TestFenetrePrincipale::ordreDeTabulation() {
    Montage m;
    QVERIFY(m.demarrer());
    frmKesmar &w = *m.w;
    // The first field appears again at the end because the focus chain is a loop; finding it there
    // shows that the order closes on itself.
    const QList<QWidget *> attendu = {w.txtDateTransaction,    w.txtDetailsTransaction, w.optDepot,
                                      w.optRetrait,            w.txtMontantTransaction, w.cmdAjouterTransaction,
                                      w.cboCompte,             w.cboCategorie,          w.txtDateTransaction};
    QList<QWidget *> vu = {w.txtDateTransaction};
    // The chain also holds widgets that are not in the expected list, so those are passed over.
    // The loop ends because the chain is circular and meets the expected fields again on each
    // turn. A field added to the window is covered only once it is listed in `attendu`.
    for (QWidget *c = w.txtDateTransaction; vu.size() < attendu.size();) {
        c = c->nextInFocusChain();
        if (attendu.contains(c)) vu << c;
    }
    QCOMPARE(vu, attendu);
    // Tab quitte la zone des détails (elle ne prend pas de tabulation).
    w.txtDetailsTransaction->setFocus();
    // An empty text afterwards shows that the key was not inserted as a character.
    QTest::keyClick(w.txtDetailsTransaction, Qt::Key_Tab);
    QCOMPARE(w.txtDetailsTransaction->toPlainText(), QString());
}

void TestFenetrePrincipale::entreeNAjoutePas() {
    Montage m;
    QVERIFY(m.demarrer());
    // With a valid amount and the date filled in at start-up, an Enter key that triggered the
    // button would really add a row or show a box. With the initial 0, there would be a refusal
    // but no new row.
    m.w->txtMontantTransaction->setText(QStringLiteral("5"));
    QTest::keyClick(m.w->txtDateTransaction, Qt::Key_Return);
    QTest::keyClick(m.w->txtMontantTransaction, Qt::Key_Enter);
    QVERIFY(m.boites.boites.empty());
    QCOMPARE(m.f.nbLignes(), 3);
    // Dans les détails, Entrée va à la ligne.
    QTest::keyClicks(m.w->txtDetailsTransaction, QStringLiteral("a"));
    QTest::keyClick(m.w->txtDetailsTransaction, Qt::Key_Return);
    QTest::keyClicks(m.w->txtDetailsTransaction, QStringLiteral("b"));
    QCOMPARE(m.w->txtDetailsTransaction->toPlainText(), QStringLiteral("a\nb"));
}

// The rows also fix the order of the checks: the amount must be a number, then differ from zero,
// and only then is the date examined. The first refusal is the only one shown, unlike the editor
// of periodic operations, which lists them all.
void TestFenetrePrincipale::ajout_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("montant");
    QTest::addColumn<QString>("message");  // vide : succès
    QTest::newRow("dépôt 12.50") << "2009-05-11" << "12.50" << QString();
    // Only zero is refused, so a negative amount goes through. Added as a deposit of -5, it brings
    // the total from 100 to 95 and still counts as a second deposit.
    QTest::newRow("négatif accepté") << "2009-05-11" << "-5" << QString();
    QTest::newRow("date invalide") << "11/05/2009" << "12,5" << "La date n'est pas valide";
    // 2009 is not a leap year, so this well-formed date does not exist.
    QTest::newRow("date impossible") << "2009-02-29" << "12,5" << "La date n'est pas valide";
    QTest::newRow("montant non numérique") << "2009-05-11" << "abc" << "Le montant n'est pas numérique";
    QTest::newRow("le montant cache la date") << "11/05/2009" << "abc" << "Le montant n'est pas numérique";
    QTest::newRow("montant vide") << "2009-05-11" << "" << "Le montant n'est pas numérique";
    QTest::newRow("zéro") << "2009-05-11" << "0" << "Le montant ne peut être de 0$";
    QTest::newRow("zéro décimal") << "2009-05-11" << "0,00" << "Le montant ne peut être de 0$";
    // Wrong twice, an amount of zero and a month written with one digit; the message about zero
    // comes first.
    QTest::newRow("zéro cache la date") << "2009-5-11" << "0" << "Le montant ne peut être de 0$";
}

void TestFenetrePrincipale::ajout() {
    QFETCH(QString, date);
    QFETCH(QString, montant);
    QFETCH(QString, message);
    Montage m;
    QVERIFY(m.demarrer());
    const QStringList avant = m.lignes();
    m.w->txtDateTransaction->setText(date);
    m.w->txtMontantTransaction->setText(montant);
    QTest::mouseClick(m.w->cmdAjouterTransaction, Qt::LeftButton);
    // One box in both cases, success or refusal; the branches below tell them apart by title, icon
    // and text.
    QCOMPARE(m.boites.boites.size(), std::size_t(1));
    const auto &b = m.boites.boites[0];
    if (message.isEmpty()) {
        QCOMPARE(b.titre, QStringLiteral("Information"));
        QCOMPARE(b.icone, BoitesMessages::Icone::Information);
        QCOMPARE(b.texte, QStringLiteral("La transaction a bien été enregistrée"));
        double valeur = 0;
        QVERIFY(LireMontant(montant, valeur));
        // The added row has empty details, the type checked at start-up, account 3 as first in the
        // selector, and NULL for the blank category. For "12.50", it ends in 12.5|3|NULL.
        QCOMPARE(m.lignes(), avant + QStringList{QStringLiteral("%1||Dépôt|%2|3|NULL").arg(date).arg(valeur)});
        QCOMPARE(m.w->lblTotalDepots->text(), TexteNombre(100 + (valeur > 0 ? valeur : valeur)));
        QCOMPARE(m.w->lblNbDepots->text(), QStringLiteral("2"));
    } else {
        QCOMPARE(b.titre, QStringLiteral("Erreur"));
        QCOMPARE(b.icone, BoitesMessages::Icone::Avertissement);
        QCOMPARE(b.texte, message);
        QCOMPARE(m.lignes(), avant);
        QCOMPARE(m.w->lblNbDepots->text(), QStringLiteral("1"));
    }
    // Les champs gardent leur contenu, dans les deux cas.
    QCOMPARE(m.w->txtDateTransaction->text(), date);
    QCOMPARE(m.w->txtMontantTransaction->text(), montant);
}

void TestFenetrePrincipale::ajoutParAltA() {
    Montage m;
    QVERIFY(m.demarrer());
    // A keyboard shortcut reaches only the active window, so the test waits for the activation
    // before sending Alt+A.
    QVERIFY(QTest::qWaitForWindowActive(m.w.get()));
    m.w->txtDateTransaction->setText(QStringLiteral("2010-01-01"));
    // The apostrophe would end a text pasted into the SQL, the percent sign could upset a
    // formatted string, and the emoji lies outside the basic Unicode plane. All of it must come
    // back unchanged, line break included.
    m.w->txtDetailsTransaction->setPlainText(QStringLiteral("Loyer « janvier »\nl'appartement 100% payé 😀"));
    m.w->optRetrait->setChecked(true);
    m.w->txtMontantTransaction->setText(QStringLiteral("650"));
    m.w->cboCompte->setCurrentIndex(1);
    m.w->cboCategorie->setCurrentIndex(2);  // Loyer, id 5
    m.w->txtMontantTransaction->setFocus();
    QTest::keyClick(m.w->txtMontantTransaction, Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(m.boites.dernierTexte(), QStringLiteral("La transaction a bien été enregistrée"));
    QCOMPARE(m.lignes().last(),
             QStringLiteral("2010-01-01|Loyer « janvier »\nl'appartement 100% payé 😀|Retrait|650|7|5"));
    QCOMPARE(m.w->lblTotalRetraits->text(), QStringLiteral("650"));
    QCOMPARE(m.w->lblTotalRestant->text(), QStringLiteral("350"));
    // Rien n'est effacé : un second clic enregistre une seconde transaction identique.
    QTest::mouseClick(m.w->cmdAjouterTransaction, Qt::LeftButton);
    QCOMPARE(m.f.nbLignes(), 5);
    // The file started with three rows, so positions 3 and 4 are the two additions.
    QCOMPARE(m.lignes()[3], m.lignes()[4]);
}

void TestFenetrePrincipale::ajoutEchoueSansRienPerdre_data() {
    QTest::addColumn<QString>("panne");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("anglais");  // les mots de SQLite, seulement sur la ligne de détail
    QTest::newRow("verrou d'un autre programme") << "verrou" << "verrouillé par un autre programme" << "locked";
    QTest::newRow("table disparue") << "table" << "la table « Transactions » n'existe pas" << "no such table";
}

// Breaks the database under a running window, in one of two ways, then repairs it. The refused
// click must leave the file, the fields and the panel as they were, and the same click must
// succeed once the cause is gone.
void TestFenetrePrincipale::ajoutEchoueSansRienPerdre() {
    QFETCH(QString, panne);
    QFETCH(QString, cause);
    QFETCH(QString, anglais);
    Montage m;
    QVERIFY(m.demarrer());
    m.w->txtDateTransaction->setText(QStringLiteral("2009-05-11"));
    m.w->txtMontantTransaction->setText(QStringLiteral("12,5"));
    m.w->txtDetailsTransaction->setPlainText(QStringLiteral("à garder"));
    // Read before the failure is set up: `lignes()` would itself be blocked by the lock, or would
    // not find the renamed table.
    const QStringList avant = m.lignes();
    const QString depots = m.w->lblTotalDepots->text();
    {
        // Lives until the end of the block. Closing a connection rolls back its open transaction,
        // so the lock is released there without a COMMIT. In the other case, the pointer stays
        // null.
        std::unique_ptr<Base> autre;
        if (panne == QLatin1String("verrou")) {
            autre = std::make_unique<Base>(m.f.chemin());
            autre->executer(QStringLiteral("BEGIN EXCLUSIVE"));
        } else {
            m.f.sql(QStringLiteral("ALTER TABLE Transactions RENAME TO Ailleurs"));
        }
        QTest::mouseClick(m.w->cmdAjouterTransaction, Qt::LeftButton);
        QCOMPARE(m.boites.boites.size(), std::size_t(1));
        QCOMPARE(m.boites.boites[0].titre, QStringLiteral("Erreur"));
        QVERIFY2(m.boites.dernierTexte().startsWith(QStringLiteral("La transaction n'a pas été enregistrée")),
                 qPrintable(m.boites.dernierTexte()));
        QVERIFY2(m.boites.dernierTexte().contains(cause), qPrintable(m.boites.dernierTexte()));
        // The message has two parts separated by an empty line: first the cause in French, then
        // the wording of SQLite. The English words are looked for in the first part to make sure
        // that they stay out of it.
        const QStringList paragraphes = m.boites.dernierTexte().split(QStringLiteral("\n\n"));
        QVERIFY2(!paragraphes[0].contains(anglais), qPrintable(paragraphes[0]));
        QVERIFY2(paragraphes.value(1).startsWith(QStringLiteral("Détail (SQLite) : ")), qPrintable(m.boites.dernierTexte()));
        QCOMPARE(m.w->txtDetailsTransaction->toPlainText(), QStringLiteral("à garder"));
        QCOMPARE(m.w->lblTotalDepots->text(), depots);
    }
    // The table gets its name back before the rows are compared, as the query asks for
    // Transactions.
    if (panne == QLatin1String("table")) m.f.sql(QStringLiteral("ALTER TABLE Ailleurs RENAME TO Transactions"));
    QCOMPARE(m.lignes(), avant);
    // La cause partie, le programme reprend.
    m.boites.boites.clear();
    QTest::mouseClick(m.w->cmdAjouterTransaction, Qt::LeftButton);
    QCOMPARE(m.boites.dernierTexte(), QStringLiteral("La transaction a bien été enregistrée"));
    QCOMPARE(m.lignes().size(), avant.size() + 1);
}

void TestFenetrePrincipale::verrouAttenduPuisSignale_data() {
    QTest::addColumn<int>("tenuMs");  // durée pendant laquelle un autre programme garde le fichier
    QTest::addColumn<bool>("enregistree");
    // Le délai d'attente de la connexion est de 2 s : en deçà l'ajout attend, au-delà il le dit.
    QTest::newRow("verrou rendu avant le délai") << 400 << true;
    QTest::newRow("verrou gardé au-delà du délai") << 3500 << false;
}

// The lock is held by a thread because the click blocks the test while the connection waits. At
// 400 ms the lock is released within the 2 s delay and the addition goes through; at 3500 ms the
// delay runs out first and a box says so.
void TestFenetrePrincipale::verrouAttenduPuisSignale() {
    QFETCH(int, tenuMs);
    QFETCH(bool, enregistree);
    Montage m;
    QVERIFY(m.demarrer());
    m.w->txtDateTransaction->setText(QStringLiteral("2009-05-11"));
    m.w->txtMontantTransaction->setText(QStringLiteral("12,5"));
    const QStringList avant = m.lignes();
    // Un autre programme prend le verrou d'écriture, le garde, puis le rend.
    std::promise<void> pris;
    // The path is copied into the lambda, while the promise and the duration are used by
    // reference, so both must outlive the thread. No check comes between here and join(): a failed
    // one would return from the test, and destroying a thread that has not been joined ends the
    // program.
    std::thread autre([&, chemin = m.f.chemin()] {
        Base b(chemin);
        b.executer(QStringLiteral("BEGIN EXCLUSIVE"));
        pris.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(tenuMs));
        b.executer(QStringLiteral("COMMIT"));
    });
    pris.get_future().wait();
    QTest::mouseClick(m.w->cmdAjouterTransaction, Qt::LeftButton);
    // In the long case, the lock is still held for about 1.5 s after the refusal. Waiting for the
    // thread also lets `lignes()` read the file without being blocked.
    autre.join();
    QCOMPARE(m.boites.boites.size(), std::size_t(1));
    if (enregistree) {
        QCOMPARE(m.boites.dernierTexte(), QStringLiteral("La transaction a bien été enregistrée"));
        QCOMPARE(m.lignes().size(), avant.size() + 1);
    } else {
        QCOMPARE(m.boites.boites[0].titre, QStringLiteral("Erreur"));
        QVERIFY2(m.boites.dernierTexte().contains(QStringLiteral("verrouillé par un autre programme")),
                 qPrintable(m.boites.dernierTexte()));
        QCOMPARE(m.lignes(), avant);
    }
}

void TestFenetrePrincipale::ajoutStockeLeCompteAffiche() {
    Montage m;
    QVERIFY(m.demarrer());
    // Un compte ajouté et un autre renommé dans le fichier pendant que le programme tourne :
    // les ids partagés sont remplis à nouveau par d'autres fenêtres, pas ceux du sélecteur.
    m.f.compte(1, QStringLiteral("Abc"));
    // The shared list now has one more id than the selector has entries. Position 1 means 3 in
    // this list but 7 in the selector, so a row written to account 3 would reveal that the wrong
    // list was used.
    m.bd.tabIdCompte = {1, 3, 7};
    m.w->txtDateTransaction->setText(QStringLiteral("2009-05-11"));
    m.w->txtMontantTransaction->setText(QStringLiteral("1"));
    m.w->cboCompte->setCurrentIndex(1);  // « Épargne », id 7
    m.w->cmdAjouterTransaction_Click();
    // The 7 comes from the entry displayed, and the blank category is still stored as NULL.
    QVERIFY(m.lignes().last().endsWith(QStringLiteral("|7|NULL")));
}

// Provides main() with a QApplication, which widgets need. The `.moc` file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestFenetrePrincipale)
#include "tst_fenetre_principale.moc"
