// SPDX-License-Identifier: GPL-3.0-or-later
// Fenêtre « Comptes et catégories », ouverte par le menu de la fenêtre principale : ajouter,
// renommer, refus, supprimer avec ou sans déplacement, échec d'écriture, comptes absents
// rattachés (avec la question des transactions rapprochées), dates invalides corrigées ; puis
// les sélecteurs et le panneau de la fenêtre principale.
#include "aide_tests.h"
#include "boites_notees.h"
#include "frmChoixEntree.h"
#include "frmComptesCategories.h"
#include "frmKesmar.h"
#include "frmModifierTransaction.h"
#include "frmSaisieEntree.h"
#include "frmTransactions.h"
#include "modeleTransactions.h"
#include "rapprochement.h"
#include "vfs_fautes.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Hashes the whole file with SHA-256, so a test can compare the value taken before an action with
// the one taken after and prove that not a byte of the database changed. A file that can't be
// opened gives an empty array.
QByteArray empreinte(const QString &chemin) {
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Agit une fois sur la prochaine fenêtre modale de type T, pendant son exec() ; la ferme
// ensuite si l'action l'a laissée ouverte (jamais de test bloqué).
template <typename T>
void quandModal(std::function<void(T &)> action, bool *vue = nullptr) {
    // The timer has no parent and outlives this call: the caller arms it first, then clicks
    // something that blocks in exec(). The nested event loop of that exec() is what lets the timer
    // fire, so arming after the click would be too late.
    auto *minuteur = new QTimer;
    minuteur->setInterval(5);
    QObject::connect(minuteur, &QTimer::timeout, [minuteur, action, vue] {
        // The cast gives null when no modal window is up or when the active one is of another
        // type. The timer then keeps polling every 5 ms until a visible T comes to the front.
        auto *d = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return;
        // Stopped before the action runs, because the action may itself open a modal window whose
        // event loop would fire this timer again and start the same action a second time.
        minuteur->stop();
        // Deferred deletion keeps the timer and the captured action alive while this lambda is
        // still running. Qt holds it back until control returns to the event loop that was running
        // here, so modal windows opened by the action don't trigger it.
        minuteur->deleteLater();
        if (vue) *vue = true;
        action(*d);
        if (d->isVisible()) d->reject();
    });
    minuteur->start();
}

// Returns the combo's texts in display order, so one comparison checks both the content and the
// sort order.
QStringList elements(const QComboBox *c) {
    QStringList r;
    for (int i = 0; i < c->count(); ++i) r << c->itemText(i);
    return r;
}

// Turns each top-level row into one string with its columns joined by a bar, for example
// "Courant|2|70,00 $", so a whole list can be compared with a QStringList.
QStringList lignes(const QTreeWidget *l) {
    QStringList r;
    for (int i = 0; i < l->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *it = l->topLevelItem(i);
        QStringList champs;
        for (int c = 0; c < l->columnCount(); ++c) champs << it->text(c);
        r << champs.join(u'|');
    }
    return r;
}

// Looks for an exact match in column 0 and returns the first index, or -1 when no row has that
// name.
int ligneNommee(const QTreeWidget *l, const QString &nom) {
    for (int i = 0; i < l->topLevelItemCount(); ++i)
        if (l->topLevelItem(i)->text(0) == nom) return i;
    return -1;
}

// Makes the named row current, which the window's buttons then act on. The name must be in the
// list, since an index of -1 gives a null item and leaves no row chosen.
void choisir(QTreeWidget *l, const QString &nom) { l->setCurrentItem(l->topLevelItem(ligneNommee(l, nom))); }

// Toutes les transactions du compte pointées et rapprochées au 2024-12-31.
void rapprocherTout(ModBD &bd, int idCompte) {
    // Works on the database directly, without a window, so the base must already be open. The
    // statement balance handed over at the end is the ticked balance itself, and the tests
    // accordingly expect Equilibre to be 1 until a reconciled row moves. The ticked balance is
    // dereferenced, so it must hold a value.
    Pointage p(LirePointage(bd.base(), idCompte));
    p.fixerDate(QStringLiteral("2024-12-31"));
    for (std::size_t k = 0; k < p.nbListees(); ++k) p.pointer(k, true);
    TerminerRapprochement(bd.base(), idCompte, QStringLiteral("2024-12-31"), *p.soldePointe(), 0, p.lignes(), p.nbListees());
}

// Remplit la saisie et presse OK ; garde une copie de ce qu'elle montrait après OK.
struct Saisie {
    // These are the texts to type, given in the order name, balance, date by the aggregate
    // initialisers. Tests pass the object with std::ref because std::function would otherwise work
    // on a copy and resteOuverte would never reach the test.
    QString nom, solde, date;
    bool resteOuverte = false;
    void operator()(frmSaisieEntree &s) {
        s.txtNom->setText(nom);
        // The balance fields exist only when an account is being added; the rename form has a null
        // txtSolde, hence the test on the pointer. A null balance still clears the field.
        if (s.txtSolde) s.txtSolde->setText(solde);
        // A null date leaves whatever the form put there, while an empty but non-null string
        // overwrites it. The rows of refus_data therefore write their date even when it is "".
        if (s.txtDateSolde && !date.isNull()) s.txtDateSolde->setText(date);
        QTest::mouseClick(s.cmdOK, Qt::LeftButton);
        // Must be read here, straight after the click: quandModal rejects a form that is still
        // open once the action returns, and the difference between accepted and refused input
        // would be lost.
        resteOuverte = s.isVisible();
    }
};

// Comptes : Courant 1, Épargne 2 ; catégories : Loyer 1, Épicerie 3, Salaire 4.
struct Montage {
    // The order of the members matters. The file comes first because bd takes its path, and the
    // main window comes last because it is built on bd and boites; destruction runs in reverse, so
    // the window goes before what it uses.
    FichierTest f;
    ModBD bd{f.chemin()};
    BoitesNotees boites;
    std::unique_ptr<frmKesmar> w;

    // With false the file gets no account, category or transaction, which is the starting point
    // for premierCompteActiveAjouter.
    explicit Montage(bool avecDonnees = true) {
        if (!avecDonnees) return;
        f.compte(1, QStringLiteral("Courant"));
        f.compte(2, QStringLiteral("Épargne"));
        f.categorie(1, QStringLiteral("Loyer"));
        f.categorie(3, QStringLiteral("Épicerie"));
        f.categorie(4, QStringLiteral("Salaire"));
        // These three rows get keys 1, 2 and 3 and fix the figures used throughout: Courant holds
        // 100 - 30 = 70, Épargne 500, and all accounts together 570. The third row has category 0,
        // which the tests read back as NULL.
        f.transaction(QStringLiteral("2024-01-05"), kDepot, 100, 1, 4, QStringLiteral("Paie"));
        f.transaction(QStringLiteral("2024-01-06"), kRetrait, 30, 1, 1, QStringLiteral("Loyer"));
        f.transaction(QStringLiteral("2024-01-07"), kDepot, 500, 2, 0, QStringLiteral("Réserve"));
    }
    bool demarrer() {
        // The window is created here and not in the constructor, so a test can still add or delete
        // rows in the file before anything is loaded from it.
        w = std::make_unique<frmKesmar>(bd, boites);
        if (!w->Form_Load()) return false;
        w->show();
        QApplication::setActiveWindow(w.get());
        return QTest::qWaitForWindowExposed(w.get());
    }
    // Ouvre la fenêtre par le menu, y fait action, puis « Fermer » ; revient quand elle est fermée.
    bool dansLaFenetre(std::function<void(frmComptesCategories &)> action) {
        bool vue = false;
        quandModal<frmComptesCategories>(
            [action](frmComptesCategories &d) {
                action(d);
                // The action may have closed the window itself, as entreeSurFermer does, so the
                // click is made only if it is still open.
                if (d.isVisible()) QTest::mouseClick(d.cmdFermer, Qt::LeftButton);
            },
            &vue);
        // trigger() blocks until the modal window is closed. The result in vue is therefore final
        // on the next line, and the locals captured by reference in the tests' lambdas are still
        // alive when they are used.
        w->mnuComptesCategories->trigger();
        return vue;
    }
    // Keeps only the boxes titled "Erreur", so confirmation questions noted in the same list don't
    // count as errors.
    QStringList erreurs() const {
        QStringList r;
        for (const auto &b : boites.boites)
            if (b.titre == QLatin1String("Erreur")) r << b.texte;
        return r;
    }
};

}  // namespace

// Qt Test runs the private slots one by one and calls a test once for each row of its _data slot.
// Each test builds its own database file, so none depends on what another left behind.
class TestFenetreComptes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Done once before the tests so that echecDEcriture can later arm a write failure; until
        // something is armed, the other tests write normally.
        fautes::Installer();
        AppliquerApparence();
    }
    // Runs before each test and each data row. The expected texts are written the French way, with
    // a decimal comma as in "70,00" and "489,5", so they must not depend on the machine's own
    // locale.
    void init() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void dispositionEtMenu();
    void ajouterUnCompteAvecSolde();
    void premierCompteActiveAjouter();
    void refus_data();
    void refus();
    void renommerSuitDansLesFenetres();
    void supprimer_data();
    void supprimer();
    void questionAvantDeplacement();
    void dernierCompteUtilise();
    void echecDEcriture();
    void compteAbsentRattache();
    void deplacerDesLignesRapprochees_data();
    void deplacerDesLignesRapprochees();
    void datesInvalidesCorrigees();
    void entreeSurFermer();
    void colonnesLisibles_data();
    void colonnesLisibles();
};

void TestFenetreComptes::dispositionEtMenu() {
    Montage m;
    QVERIFY(m.demarrer());
    // Deuxième entrée visible du menu Outils, après « Lister transactions », avec sa lettre.
    QList<QAction *> visibles;
    for (QAction *a : m.w->mnuOutils->actions())
        if (a->isVisible()) visibles << a;
    // A hidden entry isn't in visibles and gets index -1, which is greater than no other index, so
    // this checks both that the entry is visible and that it comes later.
    QVERIFY(visibles.indexOf(m.w->mnuComptesCategories) > visibles.indexOf(m.w->mnuListerTransactions));
    QCOMPARE(m.w->mnuComptesCategories->text(), QStringLiteral("&Comptes et catégories…"));
    // Inside the lambda a failed QVERIFY or QCOMPARE returns from the lambda only. The failure is
    // still recorded, and dansLaFenetre then closes the window, so the test can go on to its end.
    QVERIFY(m.dansLaFenetre([&](frmComptesCategories &d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Comptes et catégories"));
        QCOMPARE(d.windowModality(), Qt::ApplicationModal);
        // Equal minimum and maximum sizes mean the window can't be resized, which is why its
        // columns must be readable at this one size.
        QCOMPARE(d.minimumSize(), d.maximumSize());
        QVERIFY(!m.w->isEnabled() || QApplication::activeModalWidget() == &d);
        // The columns are name, number of transactions and balance: Courant has 2 rows worth 100 -
        // 30. The character before the dollar sign is a no-break space, so an ordinary space would
        // not match.
        QCOMPARE(lignes(d.lstComptes), (QStringList{"Courant|2|70,00\u00a0$", "Épargne|1|500,00\u00a0$"}));
        // Épicerie comes before Loyer because É sorts as E; a plain comparison of character codes
        // would put it last. Categories have no balance column.
        QCOMPARE(lignes(d.lstCategories), (QStringList{"Épicerie|0", "Loyer|1", "Salaire|1"}));
        QVERIFY(!d.lblSansDate->isVisible() && !d.cmdCorrigerDates->isVisible());
        QVERIFY(!d.cmdRattacherCompte->isEnabled());
        // Les textes tiennent dans leurs boutons.
        for (QPushButton *b : d.findChildren<QPushButton *>()) {
            QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) < b->width() - 8, qPrintable(b->text()));
            // With no default button, pressing Enter elsewhere in the window can't set off an
            // action such as a deletion.
            QVERIFY(!b->isDefault() && !b->autoDefault());
        }
    }));
    QVERIFY(m.boites.boites.empty());
}

void TestFenetreComptes::ajouterUnCompteAvecSolde() {
    Montage m;
    QVERIFY(m.demarrer());
    m.w->cboCompte->setCurrentIndex(1);  // Épargne, choisi avant
    // Index 0 of this combo is the blank entry, followed by Épicerie, then Loyer.
    m.w->cboCategorie->setCurrentIndex(2);  // Loyer
    QCOMPARE(m.w->lblTotalDesComptes->text(), QStringLiteral("570"));
    // One entry covers three rules: the spaces around the name are dropped, the balance may use a
    // decimal comma, and it may be negative.
    Saisie s{QStringLiteral("  Carte bleue "), QStringLiteral("-80,5"), QStringLiteral("2023-12-31")};
    QVERIFY(m.dansLaFenetre([&](frmComptesCategories &d) {
        quandModal<frmSaisieEntree>(std::ref(s));
        QTest::mouseClick(d.cmdAjouterCompte, Qt::LeftButton);
        QVERIFY(!s.resteOuverte);
        QCOMPARE(lignes(d.lstComptes), (QStringList{"Carte bleue|1|-80,50\u00a0$", "Courant|2|70,00\u00a0$", "Épargne|1|500,00\u00a0$"}));
        QCOMPARE(d.lstComptes->currentItem()->text(0), QStringLiteral("Carte bleue"));
        QVERIFY(d.modificationsFaites());
    }));
    QVERIFY(m.boites.boites.empty());
    // Ordre français, compte choisi gardé par son id, panneau recalculé.
    QCOMPARE(elements(m.w->cboCompte), (QStringList{"Carte bleue", "Courant", "Épargne"}));
    QCOMPARE(m.w->cboCompte->currentText(), QStringLiteral("Épargne"));
    QCOMPARE(m.w->cboCategorie->currentText(), QStringLiteral("Loyer"));
    // tabIdCompte follows the order of the combo, not that of the ids: the new account has id 3
    // but sorts first. If the two fell out of step, a chosen name would point to another account.
    QCOMPARE(m.bd.tabIdCompte, (std::vector<int>{3, 1, 2}));
    // 570 - 80.5 = 489.5. The next check, 500, is the deposits of Épargne alone, which shows that
    // the panel still follows the account chosen before.
    QCOMPARE(m.w->lblTotalDesComptes->text(), QStringLiteral("489,5"));
    QCOMPARE(m.w->lblTotalDepots->text(), QStringLiteral("500"));
    Base b(m.f.chemin());
    Instruction i(b, QStringLiteral("SELECT DateTransaction, DetailsTransaction, TypeTransaction, MontantTransaction, "
                                    "idCompte FROM Transactions WHERE idCompte = 3"));
    QVERIFY(i.step());
    // The opening balance is stored as an ordinary transaction. Its sign becomes the type, so
    // -80,5 is saved as a Retrait of 80.5 and the amount itself stays positive.
    QCOMPARE(i.texte(0) + u'|' + i.texte(1) + u'|' + i.texte(2) + u'|' + QString::number(i.reel(3)) + u'|' + i.texte(4),
             QStringLiteral("2023-12-31|Solde initial|Retrait|80.5|3"));
}

void TestFenetreComptes::premierCompteActiveAjouter() {
    Montage m(false);
    QVERIFY(m.demarrer());
    QVERIFY(!m.w->cmdAjouterTransaction->isEnabled());
    // The balance is left empty, and the account is then expected to have no transaction at all:
    // the checks further down find deposits of 0 and an empty first date.
    Saisie compte{QStringLiteral("Courant"), QString(), QString()};
    Saisie categorie{QStringLiteral("Loyer"), QString(), QString()};
    QVERIFY(m.dansLaFenetre([&](frmComptesCategories &d) {
        QVERIFY(!d.cmdRenommerCompte->isEnabled() && !d.cmdSupprimerCompte->isEnabled());
        quandModal<frmSaisieEntree>(std::ref(compte));
        QTest::mouseClick(d.cmdAjouterCompte, Qt::LeftButton);
        // Armed only after the first click has returned. Both timers wait for the same type of
        // form, so arming them together would let both act on the first one.
        quandModal<frmSaisieEntree>(std::ref(categorie));
        QTest::mouseClick(d.cmdAjouterCategorie, Qt::LeftButton);
    }));
    QVERIFY(m.boites.boites.empty());
    QVERIFY(m.w->cmdAjouterTransaction->isEnabled());
    QCOMPARE(m.w->cboCompte->currentText(), QStringLiteral("Courant"));
    // The blank entry stays in front of the real categories and remains the chosen one, so a new
    // category isn't applied to the next transaction unasked.
    QCOMPARE(elements(m.w->cboCategorie), (QStringList{" ", "Loyer"}));
    QCOMPARE(m.w->cboCategorie->currentIndex(), 0);
    QCOMPARE(m.w->lblTotalDepots->text(), QStringLiteral("0"));
    QCOMPARE(m.w->lblDateFirstTransaction->text(), kDateVide);
    // Et la saisie d'une transaction marche aussitôt.
    m.w->txtMontantTransaction->setText(QStringLiteral("12"));
    QTest::mouseClick(m.w->cmdAjouterTransaction, Qt::LeftButton);
    QCOMPARE(m.boites.dernierTexte(), QStringLiteral("La transaction a bien été enregistrée"));
    QCOMPARE(m.w->lblTotalDepots->text(), QStringLiteral("12"));
}

void TestFenetreComptes::refus_data() {
    // Picks the button that refus() presses; the other columns are what gets typed and the exact
    // message expected.
    QTest::addColumn<QString>("action");  // compte, categorie, renommer
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("solde");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("message");
    // Names are compared without case or accents, so "epargne" collides with "Épargne". The
    // message quotes the name as typed, then the entry that already holds it.
    QTest::newRow("nom pris, sans accent ni casse") << "compte" << "epargne" << "" << "" << "Le nom « epargne » est déjà pris par le compte 2 « Épargne ».";
    QTest::newRow("nom vide") << "categorie" << "   " << "" << "" << "Le nom ne peut pas être vide.";
    QTest::newRow("catégorie prise") << "categorie" << "LOYER" << "" << "" << "Le nom « LOYER » est déjà pris par la catégorie 1 « Loyer ».";
    // The typed name ends with a space but the message shows it without one, so trimming comes
    // before the comparison.
    QTest::newRow("renommer en nom pris") << "renommer" << "Épargne " << "" << "" << "Le nom « Épargne » est déjà pris par le compte 2 « Épargne ».";
    QTest::newRow("solde qui n'est pas un nombre") << "compte" << "Visa" << "abc" << "2024-01-01" << "Le montant n'est pas numérique";
    QTest::newRow("date du solde invalide") << "compte" << "Visa" << "12" << "2024-02-30" << "La date n'est pas valide";
}

void TestFenetreComptes::refus() {
    QFETCH(QString, action);
    QFETCH(QString, nom);
    QFETCH(QString, solde);
    QFETCH(QString, date);
    QFETCH(QString, message);
    Montage m;
    QVERIFY(m.demarrer());
    // Taken after demarrer(), so that only what the window itself does can make the two
    // fingerprints differ.
    const QByteArray avant = empreinte(m.f.chemin());
    Saisie s{nom, solde, date};
    QVERIFY(m.dansLaFenetre([&](frmComptesCategories &d) {
        quandModal<frmSaisieEntree>(std::ref(s));
        if (action == QLatin1String("compte")) QTest::mouseClick(d.cmdAjouterCompte, Qt::LeftButton);
        if (action == QLatin1String("categorie")) QTest::mouseClick(d.cmdAjouterCategorie, Qt::LeftButton);
        if (action == QLatin1String("renommer")) {
            choisir(d.lstComptes, QStringLiteral("Courant"));
            QTest::mouseClick(d.cmdRenommerCompte, Qt::LeftButton);
        }
        // La saisie restait ouverte avec ce qui avait été tapé.
        QVERIFY(s.resteOuverte);
        QVERIFY(!d.modificationsFaites());
    }));
    // Comparing the whole list also proves that there was exactly one error, not a second one on
    // the way out.
    QCOMPARE(m.erreurs(), QStringList{message});
    QCOMPARE(m.boites.boites[0].icone, BoitesMessages::Icone::Avertissement);
    QCOMPARE(empreinte(m.f.chemin()), avant);
    QCOMPARE(elements(m.w->cboCompte), (QStringList{"Courant", "Épargne"}));
}

void TestFenetreComptes::renommerSuitDansLesFenetres() {
    Montage m;
    QVERIFY(m.demarrer());
    // The list is opened before the rename, because the point is that a window already open picks
    // up the new name.
    m.w->mnuListerTransactions->trigger();
    frmTransactions *liste = m.w->fenetreListe();
    QVERIFY(liste);
    Saisie s{QStringLiteral("Compte courant"), QString(), QString()};
    Saisie cat{QStringLiteral("LOYER"), QString(), QString()};  // son propre nom autrement écrit
    QVERIFY(m.dansLaFenetre([&](frmComptesCategories &d) {
        choisir(d.lstComptes, QStringLiteral("Courant"));
        quandModal<frmSaisieEntree>([&](frmSaisieEntree &e) {
            QCOMPARE(e.windowTitle(), QStringLiteral("Renommer le compte"));
            QCOMPARE(e.txtNom->text(), QStringLiteral("Courant"));
            QVERIFY(!e.txtSolde);
            // Saisie is called directly here instead of through std::ref, so the title and the
            // prefilled name can be checked before they are overwritten.
            s(e);
        });
        QTest::mouseClick(d.cmdRenommerCompte, Qt::LeftButton);
        choisir(d.lstCategories, QStringLiteral("Loyer"));
        quandModal<frmSaisieEntree>(std::ref(cat));
        QTest::mouseClick(d.cmdRenommerCategorie, Qt::LeftButton);
    }));
    QVERIFY(m.boites.boites.empty());
    QCOMPARE(elements(m.w->cboCompte), (QStringList{"Compte courant", "Épargne"}));
    QCOMPARE(m.w->cboCompte->currentText(), QStringLiteral("Compte courant"));
    QCOMPARE(elements(m.w->cboCategorie), (QStringList{" ", "Épicerie", "LOYER", "Salaire"}));
    // La liste ouverte montre le nouveau nom à son prochain rafraîchissement, et marche encore.
    QTest::keyClick(liste->txtFiltre, Qt::Key_Return);
    QStringList comptes;
    for (int r = 0; r < liste->modele()->rowCount(); ++r)
        comptes << liste->modele()->data(liste->modele()->index(r, ModeleTransactions::ColCompte)).toString();
    // The rows come newest first: 7 January belongs to Épargne, 6 and 5 January to the renamed
    // account.
    QCOMPARE(comptes, (QStringList{"Épargne", "Compte courant", "Compte courant"}));
}

void TestFenetreComptes::supprimer_data() {
    QTest::addColumn<QString>("genre");
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("vers");     // entrée choisie dans la question ; vide : entrée sans usage
    QTest::addColumn<bool>("oui");
    QTest::addColumn<QStringList>("restent");
    QTest::addColumn<QString>("colonne");  // colonne des transactions, dans l'ordre des clés
    // The last column gives the account of transactions 1, 2 and 3 afterwards. Before the deletion
    // it is 1|1|2, and moving account 1 into account 2 makes it 2|2|2.
    QTest::newRow("compte utilisé, déplacé vers Épargne") << "compte" << "Courant" << "Épargne" << true
                                                           << QStringList{"Épargne"} << "2|2|2";
    QTest::newRow("compte utilisé, Non") << "compte" << "Courant" << "Épargne" << false
                                         << QStringList{"Courant", "Épargne"} << "1|1|2";
    // Salaire is category 4 and is used by transaction 1 only. Moving it to no category turns
    // 4|1|NULL into NULL|1|NULL.
    QTest::newRow("catégorie utilisée, vers aucune") << "categorie" << "Salaire" << "(aucune catégorie)" << true
                                                      << QStringList{" ", "Épicerie", "Loyer"} << "NULL|1|NULL";
    QTest::newRow("catégorie utilisée, vers Épicerie") << "categorie" << "Loyer" << "Épicerie" << true
                                                        << QStringList{" ", "Épicerie", "Salaire"} << "4|3|NULL";
    QTest::newRow("catégorie sans usage, Oui") << "categorie" << "Épicerie" << "" << true
                                                << QStringList{" ", "Loyer", "Salaire"} << "4|1|NULL";
    QTest::newRow("catégorie sans usage, Non") << "categorie" << "Épicerie" << "" << false
                                                << QStringList{" ", "Épicerie", "Loyer", "Salaire"} << "4|1|NULL";
}

void TestFenetreComptes::supprimer() {
    QFETCH(QString, genre);
    QFETCH(QString, nom);
    QFETCH(QString, vers);
    QFETCH(bool, oui);
    QFETCH(QStringList, restent);
    QFETCH(QString, colonne);
    const bool compte = genre == QLatin1String("compte");
    Montage m;
    QVERIFY(m.demarrer());
    // This answer applies to the plain Oui/Non box, which appears only for an entry without usage.
    // For a used entry the test presses the button in frmChoixEntree itself.
    m.boites.reponseOui = oui;
    bool question = false;
    QVERIFY(m.dansLaFenetre([&](frmComptesCategories &d) {
        QTreeWidget *l = compte ? d.lstComptes : d.lstCategories;
        choisir(l, nom);
        // A used entry needs a destination, so another form opens and must be armed here; an
        // unused one only gets the ordinary question. The comparison of question with vers
        // afterwards checks that the right path was taken.
        if (!vers.isEmpty())
            quandModal<frmChoixEntree>([&](frmChoixEntree &q) {
                question = true;
                QCOMPARE(q.windowTitle(), QStringLiteral("Confirmation"));
                QVERIFY(q.lblQuestion->text().contains(QStringLiteral("« %1 »").arg(nom)));
                // Non a le focus (attendu : sous charge, la boîte devient active un peu après) : Entrée seule ne déplace rien.
                QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(q.cmdNon));
                q.cboChoix->setCurrentIndex(q.cboChoix->findText(vers));
                QTest::mouseClick(oui ? q.cmdOui : q.cmdNon, Qt::LeftButton);
            });
        QTest::mouseClick(compte ? d.cmdSupprimerCompte : d.cmdSupprimerCategorie, Qt::LeftButton);
    }));
    QCOMPARE(question, !vers.isEmpty());
    // Sans usage : la question ordinaire « Confirmation », Oui/Non.
    QCOMPARE(m.boites.boites.size(), std::size_t(vers.isEmpty() ? 1 : 0));
    if (vers.isEmpty()) QCOMPARE(m.boites.boites[0].titre, QStringLiteral("Confirmation"));
    QCOMPARE(elements(compte ? m.w->cboCompte : m.w->cboCategorie), restent);
    Base b(m.f.chemin());
    // group_concat skips NULL values, so quote() turns them into the text NULL first; otherwise
    // "NULL|1|NULL" would come back as "1". The inner query puts the rows in key order before they
    // are joined.
    Instruction i(b, QStringLiteral("SELECT group_concat(quote(%1), '|') FROM (SELECT %1 FROM Transactions "
                                    "ORDER BY IndexTransaction)")
                         .arg(compte ? QStringLiteral("idCompte") : QStringLiteral("idCategorie")));
    QVERIFY(i.step());
    QCOMPARE(i.texte(0), colonne);
    if (compte && oui) {
        // Le compte choisi a disparu : le premier est choisi, et le panneau le montre.
        QCOMPARE(m.w->cboCompte->currentText(), QStringLiteral("Épargne"));
        // Épargne now holds both deposits, 100 + 500 = 600. The total of all accounts stays at
        // 570, since moving rows creates or loses no money.
        QCOMPARE(m.w->lblTotalDepots->text(), QStringLiteral("600"));
        QCOMPARE(m.w->lblTotalDesComptes->text(), QStringLiteral("570"));
    }
}

void TestFenetreComptes::questionAvantDeplacement() {
    Montage m;
    QVERIFY(m.demarrer());
    // Built directly and shown without exec(), so the test can set its own avantDeplacement
    // instead of going through the main window's menu.
    frmComptesCategories d(m.bd, m.boites);
    QVERIFY(d.Form_Load());
    d.show();
    std::optional<Deplacement> vu;
    std::vector<std::int64_t> cles;
    // Called once the destination is chosen and before anything is written; returning false
    // abandons the move. The keys are read at this moment because the rows are still in their old
    // account.
    d.avantDeplacement = [&](const Deplacement &dep) {
        vu = dep;
        cles = ClesDeplacees(m.bd, dep);
        return false;  // la fonction qui prévient a dit non
    };
    const QByteArray avant = empreinte(m.f.chemin());
    choisir(d.lstComptes, QStringLiteral("Courant"));
    // No destination is picked, only Oui pressed: Épargne, the one other account, is already
    // selected, hence the expected destination 2.
    quandModal<frmChoixEntree>([](frmChoixEntree &q) { QTest::mouseClick(q.cmdOui, Qt::LeftButton); });
    QTest::mouseClick(d.cmdSupprimerCompte, Qt::LeftButton);
    QVERIFY(vu);
    QCOMPARE(vu->de.versEntier(), 1);
    QCOMPARE(vu->vers, std::optional<std::int64_t>(2));
    QCOMPARE(cles, (std::vector<std::int64_t>{1, 2}));
    QCOMPARE(empreinte(m.f.chemin()), avant);
    QVERIFY(!d.modificationsFaites());
}

void TestFenetreComptes::dernierCompteUtilise() {
    Montage m;
    // Done before demarrer() so that the window loads a file where Courant is the only account and
    // still has two transactions.
    m.f.sql(QStringLiteral("DELETE FROM Transactions WHERE idCompte = 2; DELETE FROM Compte WHERE id = 2"));
    QVERIFY(m.demarrer());
    const QByteArray avant = empreinte(m.f.chemin());
    QVERIFY(m.dansLaFenetre([&](frmComptesCategories &d) {
        choisir(d.lstComptes, QStringLiteral("Courant"));
        // No form is armed, because with no possible destination the choice must not even be
        // offered: the refusal comes at once as an error box.
        QTest::mouseClick(d.cmdSupprimerCompte, Qt::LeftButton);
    }));
    QCOMPARE(m.erreurs().size(), 1);
    QVERIFY2(m.erreurs()[0].contains(QStringLiteral("aucun autre compte ne peut les recevoir")), qPrintable(m.erreurs()[0]));
    QCOMPARE(empreinte(m.f.chemin()), avant);
}

void TestFenetreComptes::echecDEcriture() {
    Montage m;
    QVERIFY(m.demarrer());
    const QByteArray avant = empreinte(m.f.chemin());
    Saisie s{QStringLiteral("Visa"), QStringLiteral("10"), QStringLiteral("2024-01-01")};
    // The second try types no balance. Any transaction found beyond the original three could then
    // only come from the failed first try.
    Saisie encore{QStringLiteral("Visa"), QString(), QString()};
    QVERIFY(m.dansLaFenetre([&](frmComptesCategories &d) {
        // Armed once the window is open, so that loading isn't affected and the fault hits the
        // write made by the addition.
        fautes::Armer(fautes::Genre::Ecriture, 1, fautes::Panne::DisquePlein, true);
        quandModal<frmSaisieEntree>(std::ref(s));
        QTest::mouseClick(d.cmdAjouterCompte, Qt::LeftButton);
        // Disarmed before the checks, since a failing check leaves the lambda and would otherwise
        // let the fault carry over into the code that follows.
        fautes::Desarmer();
        QVERIFY(fautes::Declenchee());
        QVERIFY(s.resteOuverte);
        QCOMPARE(empreinte(m.f.chemin()), avant);
        // La fenêtre reste utilisable : le disque revenu, le même ajout passe.
        quandModal<frmSaisieEntree>(std::ref(encore));
        QTest::mouseClick(d.cmdAjouterCompte, Qt::LeftButton);
        QVERIFY(!encore.resteOuverte);
    }));
    QCOMPARE(m.erreurs().size(), 1);
    QVERIFY2(m.erreurs()[0].startsWith(QStringLiteral("Le compte n'a pas été ajouté : le disque est plein")),
             qPrintable(m.erreurs()[0]));
    QCOMPARE(elements(m.w->cboCompte), (QStringList{"Courant", "Épargne", "Visa"}));
    // The account and its opening balance must be written together or not at all, so after the
    // failure there are still three transactions.
    QCOMPARE(m.f.nbLignes(), 3);  // le solde de l'essai manqué n'a rien laissé
}

void TestFenetreComptes::compteAbsentRattache() {
    Montage m;
    // No account 9 exists in the file, so these two rows belong to an account that can't be found
    // by name.
    m.f.transaction(QStringLiteral("2024-02-01"), kDepot, 42.5, 9, 0, QStringLiteral("perdue"));
    m.f.transaction(QStringLiteral("2024-02-02"), kRetrait, 2.5, 9, 0, QStringLiteral("perdue aussi"));
    QVERIFY(m.demarrer());
    // 570 + 42.5 - 2.5 = 610.
    QCOMPARE(m.w->lblTotalDesComptes->text(), QStringLiteral("610"));  // comptées, jamais listées
    m.bd.indexTransactionCourante = 0;
    QVERIFY(m.dansLaFenetre([&](frmComptesCategories &d) {
        // The missing account gets a row of its own at the end of the list, with its number in
        // place of a name, its 2 transactions and 42.5 - 2.5 = 40.
        QCOMPARE(lignes(d.lstComptes).last(), QStringLiteral("(compte n° 9 absent)|2|40,00\u00a0$"));
        choisir(d.lstComptes, QStringLiteral("(compte n° 9 absent)"));
        QVERIFY(d.cmdRattacherCompte->isEnabled());
        // There is no account to rename or delete here, only transactions to attach elsewhere, so
        // the buttons are the reverse of those for an ordinary account.
        QVERIFY(!d.cmdRenommerCompte->isEnabled() && !d.cmdSupprimerCompte->isEnabled());
        quandModal<frmChoixEntree>([](frmChoixEntree &q) {
            QCOMPARE(q.windowTitle(), QStringLiteral("Rattacher à un compte"));
            QVERIFY(q.lblQuestion->text().contains(QStringLiteral("compte n° 9")));
            q.cboChoix->setCurrentIndex(q.cboChoix->findText(QStringLiteral("Épargne")));
            QTest::mouseClick(q.cmdOui, Qt::LeftButton);
        });
        QTest::mouseClick(d.cmdRattacherCompte, Qt::LeftButton);
        // The row of the missing account disappears once nothing refers to it, and Épargne goes
        // from 1 to 3 transactions and from 500 to 540.
        QCOMPARE(lignes(d.lstComptes), (QStringList{"Courant|2|70,00\u00a0$", "Épargne|3|540,00\u00a0$"}));
    }));
    QVERIFY(m.boites.boites.empty());
    QCOMPARE(m.w->lblTotalDesComptes->text(), QStringLiteral("610"));
    // Elles sont maintenant listées.
    m.w->mnuListerTransactions->trigger();
    // The three original rows plus the two that have just been attached.
    QCOMPARE(m.w->fenetreListe()->modele()->rowCount(), 5);
}

// Des transactions rapprochées qui changent de compte (supprimer en déplaçant, « Rattacher à… »),
// par le menu de la fenêtre principale : la question du rapprochement après le choix du compte ;
// « Non » n'écrit rien, « Oui » déplace et marque le rapprochement comme plus équilibré.
// Des lignes non rapprochées qui arrivent dans un compte rapproché ne demandent rien.
void TestFenetreComptes::deplacerDesLignesRapprochees_data() {
    QTest::addColumn<QString>("bouton");    // « supprimer » ou « rattacher »
    QTest::addColumn<QString>("nom");       // le compte choisi dans la fenêtre
    QTest::addColumn<QString>("vers");
    QTest::addColumn<int>("rapproche");     // le compte rapproché d'avance
    QTest::addColumn<bool>("oui");          // réponse à la question du rapprochement
    QTest::addColumn<bool>("question");
    QTest::addColumn<QString>("colonne");   // idCompte des transactions, dans l'ordre des clés
    QTest::addColumn<int>("equilibre");     // kesmar_rapprochement.Equilibre après
    QTest::addColumn<QString>("usage");     // ce que la question de la suppression dit de l'usage ("" : pas de question)
    const QString courant = QStringLiteral("Le compte « Courant » a encore 2 transactions et 1 rapprochement.");
    const QString epargne = QStringLiteral("Le compte « Épargne » a encore 1 transaction.");
    // The account column now has four values, because the test adds a transaction on the missing
    // account 9. Courant's two reconciled rows move to account 2, and Equilibre drops to 0.
    QTest::newRow("supprimer Courant rapproché, Oui") << "supprimer" << "Courant" << "Épargne" << 1 << true << true
                                                      << "2|2|2|9" << 0 << courant;
    QTest::newRow("supprimer Courant rapproché, Non") << "supprimer" << "Courant" << "Épargne" << 1 << false << true
                                                      << "1|1|2|9" << 1 << courant;
    // Here the reconciled account is the one receiving. The row that moves isn't itself
    // reconciled, so there is no question and Equilibre stays at 1, even though oui is false.
    QTest::newRow("supprimer Épargne vers Courant rapproché") << "supprimer" << "Épargne" << "Courant" << 1 << false
                                                              << false << "1|1|1|9" << 1 << epargne;
    QTest::newRow("rattacher le compte absent rapproché, Oui") << "rattacher" << "(compte n° 9 absent)" << "Épargne" << 9
                                                               << true << true << "1|1|2|2" << 0 << "";
    QTest::newRow("rattacher le compte absent rapproché, Non") << "rattacher" << "(compte n° 9 absent)" << "Épargne" << 9
                                                               << false << true << "1|1|2|9" << 1 << "";
}

void TestFenetreComptes::deplacerDesLignesRapprochees() {
    QFETCH(QString, bouton);
    QFETCH(QString, nom);
    QFETCH(QString, vers);
    QFETCH(int, rapproche);
    QFETCH(bool, oui);
    QFETCH(bool, question);
    QFETCH(QString, colonne);
    QFETCH(int, equilibre);
    QFETCH(QString, usage);
    Montage m;
    m.f.transaction(QStringLiteral("2024-02-01"), kDepot, 42.5, 9, 0, QStringLiteral("d'un compte effacé"));
    QVERIFY(m.demarrer());
    // Must come after demarrer(), as it uses the open base, and before the fingerprint, so that
    // the reconciliation counts as part of the starting state.
    rapprocherTout(m.bd, rapproche);
    // This is the answer to the reconciliation question only. The choice form is answered with Oui
    // in each row, so "Non" tests a change of mind after the destination was picked.
    m.boites.reponseOui = oui;
    const QByteArray avant = empreinte(m.f.chemin());
    QVERIFY(m.dansLaFenetre([&](frmComptesCategories &d) {
        choisir(d.lstComptes, nom);
        quandModal<frmChoixEntree>([&](frmChoixEntree &q) {
            // L'usage se dit en mots : jamais le nom d'une table.
            if (!usage.isEmpty()) QVERIFY2(q.lblQuestion->text().startsWith(usage), qPrintable(q.lblQuestion->text()));
            QVERIFY2(!q.lblQuestion->text().contains(QStringLiteral("kesmar_")), qPrintable(q.lblQuestion->text()));
            q.cboChoix->setCurrentIndex(q.cboChoix->findText(vers));
            QTest::mouseClick(q.cmdOui, Qt::LeftButton);
        });
        QTest::mouseClick(bouton == QLatin1String("supprimer") ? d.cmdSupprimerCompte : d.cmdRattacherCompte,
                          Qt::LeftButton);
    }));
    QStringList vues;
    for (const auto &b : m.boites.boites) vues << b.titre + u'|' + b.texte;
    // Compares titles and texts of all the boxes, so an extra question or an error would also make
    // the test fail.
    QCOMPARE(vues, question ? QStringList{QStringLiteral("Confirmation|Des transactions de ce compte font partie du "
                                                         "rapprochement du 2024-12-31. Les modifier quand même ?")}
                            : QStringList{});
    Base b(m.f.chemin());
    Instruction i(b, QStringLiteral("SELECT group_concat(idCompte, '|') FROM (SELECT idCompte FROM Transactions "
                                    "ORDER BY IndexTransaction)"));
    QVERIFY(i.step());
    QCOMPARE(i.texte(0), colonne);
    // A single reconciliation was made, so its row is the only one in the table and needs no
    // filter.
    Instruction e(b, QStringLiteral("SELECT Equilibre FROM kesmar_rapprochement"));
    QVERIFY(e.step());
    QCOMPARE(int(e.entier(0)), equilibre);
    if (question && !oui) {
        // Rien d'écrit, et le compte est toujours là.
        QCOMPARE(empreinte(m.f.chemin()), avant);
        QVERIFY(elements(m.w->cboCompte).contains(QStringLiteral("Courant")));
    }
}

void TestFenetreComptes::datesInvalidesCorrigees() {
    Montage m;
    // Inserted by SQL to get dates that the form refuses: 30 February, which doesn't exist, and
    // NULL.
    m.f.sql(QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                           "MontantTransaction, idCompte) VALUES ('2024-02-30', 'fausse', 'Dépôt', 10, 1), "
                           "(NULL, 'sans date', 'Retrait', 5, 2)"));
    QVERIFY(m.demarrer());
    int ouverts = 0;
    QVERIFY(m.dansLaFenetre([&](frmComptesCategories &d) {
        QVERIFY(d.lblSansDate->isVisible());
        QCOMPARE(d.lblSansDate->text(), QStringLiteral("2 transactions sans date valide"));
        // La première : une date invalide est refusée par OK, puis corrigée ; la seconde : Annuler.
        quandModal<frmModifierTransaction>([&](frmModifierTransaction &e) {
            ++ouverts;
            QCOMPARE(e.txtDateTransaction->text(), QStringLiteral("2024-02-30"));
            QTest::mouseClick(e.cmdOK, Qt::LeftButton);
            QVERIFY(e.isVisible());
            // 2024 is a leap year, so 29 February is accepted where the 30th was refused.
            e.txtDateTransaction->setText(QStringLiteral("2024-02-29"));
            // Armed just before the click that closes this form. The new timer can't fire until an
            // event loop runs again, and by then the first form is gone, so it finds the second
            // and not this one.
            quandModal<frmModifierTransaction>([&](frmModifierTransaction &e2) {
                ++ouverts;
                QCOMPARE(e2.txtDetailsTransaction->toPlainText(), QStringLiteral("sans date"));
                QTest::mouseClick(e2.cmdAnnuler, Qt::LeftButton);
            });
            QTest::mouseClick(e.cmdOK, Qt::LeftButton);
        });
        QTest::mouseClick(d.cmdCorrigerDates, Qt::LeftButton);
        QCOMPARE(ouverts, 2);
        // Cancelling the second form leaves that transaction as it was, so one remains, and the
        // text changes to the singular.
        QCOMPARE(d.lblSansDate->text(), QStringLiteral("1 transaction sans date valide"));
    }));
    QCOMPARE(m.erreurs(), QStringList{QStringLiteral("La date n'est pas valide")});
    Base b(m.f.chemin());
    Instruction i(b, QStringLiteral("SELECT DateTransaction FROM Transactions WHERE DetailsTransaction = 'fausse'"));
    QVERIFY(i.step());
    QCOMPARE(i.texte(0), QStringLiteral("2024-02-29"));
    // Le panneau suit : le dépôt corrigé compte toujours pour Courant.
    QCOMPARE(m.w->lblTotalDepots->text(), QStringLiteral("110"));
}

void TestFenetreComptes::entreeSurFermer() {
    Montage m;
    QVERIFY(m.demarrer());
    bool fermee = false;
    QVERIFY(m.dansLaFenetre([&](frmComptesCategories &d) {
        QApplication::setActiveWindow(&d);
        d.cmdFermer->setFocus(Qt::TabFocusReason);
        // Focus arrives only once the window system has made the window active, so the test waits
        // up to a second for it.
        QVERIFY(QTest::qWaitFor([&] { return d.cmdFermer->hasFocus(); }, 1000));
        // dispositionEtMenu requires that no button be default or autoDefault, and a QPushButton
        // set that way normally doesn't react to Enter by itself. This checks that the focused
        // button can still be used from the keyboard.
        QTest::keyClick(d.cmdFermer, Qt::Key_Return);
        // Read before the lambda ends, because dansLaFenetre would then close the window with a
        // click and hide the fact that Enter had done nothing.
        fermee = !d.isVisible();
    }));
    QVERIFY(fermee);
}

// Toutes les colonnes se lisent à la taille de la fenêtre, quel que soit le nombre de lignes : les
// nombres entiers, à gauche de la barre de défilement, sans barre horizontale ; le nom abrégé.
void TestFenetreComptes::colonnesLisibles_data() {
    QTest::addColumn<int>("nbComptes");
    QTest::addColumn<int>("nbCategories");
    QTest::addColumn<int>("longueurNom");
    QTest::addColumn<double>("montant");  // de chaque transaction
    QTest::addColumn<bool>("barre");      // les catégories ont une barre verticale
    QTest::newRow("peu de lignes") << 2 << 3 << 8 << 12.5 << false;
    QTest::newRow("30 catégories") << 2 << 30 << 10 << 12.5 << true;
    QTest::newRow("beaucoup de lignes, noms longs") << 40 << 120 << 60 << 12.5 << true;
    // 1200 withdrawals over 30 accounts make 40 each, so each balance is 40 × -98765432.1 =
    // -3950617284, among the widest numbers the column has to show.
    QTest::newRow("soldes de millions") << 30 << 30 << 30 << -98765432.1 << true;
}

void TestFenetreComptes::colonnesLisibles() {
    QFETCH(int, nbComptes);
    QFETCH(int, nbCategories);
    QFETCH(int, longueurNom);
    QFETCH(double, montant);
    QFETCH(bool, barre);
    FichierTest f;
    // W is one of the widest letters, so a name of 60 of them is far wider than its column and has
    // to be shortened.
    const QString base = QString(longueurNom, u'W');
    for (int c = 1; c <= nbComptes; ++c) f.compte(c, base + QString::number(c));
    for (int k = 1; k <= nbCategories; ++k) f.categorie(k, base + QString::number(k));
    // The recursive query produces 1 to 1200, and the modulo spreads the rows so that each account
    // and category gets some: with 40 accounts, 1 + i % 40 runs from 1 to 40, 30 rows each. The
    // sign of montant is reversed because the rows are stored as withdrawals.
    f.sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                         "INSERT INTO Transactions (DateTransaction, TypeTransaction, MontantTransaction, idCompte, "
                         "idCategorie) SELECT '2024-01-01', 'Retrait', %1, 1 + i % %2, 1 + i % %3 FROM n")
              .arg(QString::number(-montant, 'f', 2))
              .arg(nbComptes)
              .arg(nbCategories));
    ModBD bd(f.chemin());
    // There is no main window in this test to open the base, so it is opened by hand before the
    // form loads from it.
    QVERIFY(bd.OuvrirBase());
    BoitesNotees boites;
    frmComptesCategories d(bd, boites);
    QVERIFY(d.Form_Load());
    d.show();
    // Column widths and the visibility of the scroll bars are settled only once the window is
    // really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    for (QTreeWidget *l : {d.lstComptes, d.lstCategories}) {
        const QString quelle = l == d.lstComptes ? QStringLiteral("comptes") : QStringLiteral("catégories");
        QVERIFY2(!l->horizontalScrollBar()->isVisible(), qPrintable(quelle));
        QCOMPARE(l->topLevelItemCount(), l == d.lstComptes ? nbComptes : nbCategories);
        // Les colonnes finissent dans la vue, à gauche de la barre verticale si elle est là.
        int total = 0;
        for (int c = 0; c < l->columnCount(); ++c) total += l->columnWidth(c);
        QVERIFY2(total <= l->viewport()->width(), qPrintable(QStringLiteral("%1 : %2 > %3").arg(quelle).arg(total).arg(l->viewport()->width())));
        // Les nombres et leurs titres tiennent entiers dans leur colonne.
        const QFontMetrics fm(l->font());
        // Starts at 1 because column 0 is the name, the only one allowed to be cut short.
        for (int c = 1; c < l->columnCount(); ++c) {
            // Starts from the width the header needs, then grows to the widest cell, so neither a
            // title nor a number may be clipped.
            int besoin = l->header()->sectionSizeHint(c);
            for (int i = 0; i < l->topLevelItemCount(); ++i)
                besoin = std::max(besoin, fm.horizontalAdvance(l->topLevelItem(i)->text(c)));
            QVERIFY2(l->columnWidth(c) >= besoin,
                     qPrintable(QStringLiteral("%1, colonne %2 : %3 < %4").arg(quelle).arg(c).arg(l->columnWidth(c)).arg(besoin)));
        }
        // Le nom garde une place, et s'abrège plutôt que de pousser les nombres.
        QVERIFY2(l->columnWidth(0) >= 60, qPrintable(quelle));
        QCOMPARE(l->textElideMode(), Qt::ElideRight);
        // Since the name may be shortened on screen, the tooltip has to carry it in full.
        QCOMPARE(l->topLevelItem(0)->toolTip(0), l->topLevelItem(0)->text(0));
    }
    QCOMPARE(d.lstCategories->verticalScrollBar()->isVisible(), barre);  // le cas qui cachait les nombres
}

// Supplies main() with a QApplication, which the windows need. The .moc file is included
// afterwards because the Q_OBJECT class is declared in this .cpp file and not in a header.
QTEST_MAIN(TestFenetreComptes)
#include "tst_fenetre_comptes.moc"
