// SPDX-License-Identifier: GPL-3.0-or-later
// La fenêtre « Rechercher… » : résultats après la pause de frappe, sélecteurs, double-clic
// vers le dialogue de modification puis résultats et résumé à jour, relecture après une
// écriture de la fenêtre principale, Échap, et l'index proposé une fois sur un gros fichier.
#include "aide_fenetres.h"
#include "aide_tests.h"
#include "boites_notees.h"
#include "emplacement.h"
#include "frmKesmar.h"
#include "frmModifierTransaction.h"
#include "frmRecherche.h"
#include "modeleRecherche.h"
#include "montants.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

using Surveillant = SurveillantDe<frmModifierTransaction>;

void remplir(const FichierTest &f) {
    f.compte(1, QStringLiteral("Banque"));
    f.compte(2, QStringLiteral("Caisse"));
    f.categorie(1, QStringLiteral("Maison"));
    f.transaction("2009-05-11", kRetrait, 120.5, 1, 1, "Plombier Dupont");     // 1
    f.transaction("2015-03-02", kRetrait, 250, 1, 0, "PLOMBIER, chauffe-eau");  // 2
    f.transaction("2019-07-01", kRetrait, 23.45, 2, 0, "Pharmacie");           // 3
    f.transaction("2021-01-15", kDepot, 250, 9, 1, "Remboursement plombier");  // 4 : compte disparu
}

// La fenêtre principale et, par son menu, la fenêtre de recherche.
struct Montage {
    FichierTest f;
    ModBD bd{f.chemin()};
    BoitesNotees boites;
    std::unique_ptr<frmKesmar> principale;
    frmRecherche *w = nullptr;

    explicit Montage(bool avecIndex = true) {
        remplir(f);
        if (!avecIndex) {
            Base b(f.chemin());
            SupprimerIndexRecherche(b);
        }
    }
    void ouvrir() {
        principale = std::make_unique<frmKesmar>(bd, boites);
        QVERIFY(principale->Form_Load());
        principale->show();
        principale->mnuRechercher->trigger();
        w = principale->fenetreRecherche();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QApplication::setActiveWindow(w);
    }
    QStringList colonne(int c) const {
        QStringList r;
        const auto *m = w->modele();
        for (int i = 0; i < m->rowCount(); ++i) r << m->data(m->index(i, c)).toString();
        return r;
    }
    QString dates() const { return colonne(ModeleRecherche::ColDate).join(u' '); }
};

}  // namespace

class TestFenetreRecherche : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        AppliquerApparence();
        ReglagesAPart();  // hors des réglages de l'utilisateur et des autres fonctions
    }
    void init() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void menuEtFrappe();
    void motsDansLesMots_data();
    void motsDansLesMots();
    void criteres_data();
    void criteres();
    void doubleClicPuisOK();
    void relueApresUnAjout();
    void suiteEnDescendant();
    void nombreApresLePremierEcran_data();
    void nombreApresLePremierEcran();
    void nouvelleRechercheAvantLeNombre();
    void nombreImpossibleACompter();
    void echapFerme();
    void indexPropose_data();
    void indexPropose();
    void taille_data();
    void taille();
};

void TestFenetreRecherche::menuEtFrappe() {
    Montage m;
    m.ouvrir();
    // L'entrée suit « Lister transactions », avec sa lettre soulignée.
    const QList<QAction *> menu = m.principale->mnuOutils->actions();
    QCOMPARE(menu.indexOf(m.principale->mnuRechercher), menu.indexOf(m.principale->mnuListerTransactions) + 1);
    QVERIFY(m.principale->mnuRechercher->isVisible());
    QCOMPARE(m.principale->mnuRechercher->text(), QStringLiteral("Rec&hercher…"));
    QCOMPARE(m.w->windowTitle(), QStringLiteral("Rechercher"));
    QVERIFY(!m.w->isModal());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m.w->txtMots));
    QCOMPARE(m.w->modele()->rowCount(), 0);  // rien de demandé, rien de montré
    QVERIFY(m.w->lblNbTransactions->text().isEmpty());

    // Les résultats viennent après la pause, pas à chaque touche.
    QTest::keyClicks(m.w->txtMots, QStringLiteral("PLOMB"));
    QCOMPARE(m.w->modele()->rowCount(), 0);
    QTRY_COMPARE(m.dates(), QStringLiteral("2021-01-15 2015-03-02 2009-05-11"));
    QCOMPARE(m.colonne(ModeleRecherche::ColCompte),
             (QStringList{QStringLiteral("(compte n° 9 absent)"), QStringLiteral("Banque"), QStringLiteral("Banque")}));
    QCOMPARE(m.colonne(ModeleRecherche::ColCategorie), (QStringList{QStringLiteral("Maison"), QString(), QStringLiteral("Maison")}));
    QCOMPARE(m.colonne(ModeleRecherche::ColMontant),
             (QStringList{QStringLiteral("250,00\u00a0$"), QStringLiteral("250,00\u00a0$"), QStringLiteral("120,50\u00a0$")}));
    QCOMPARE(m.w->lblNbTransactions->text(), QStringLiteral("3 transactions trouvées — total : -120,50\u00a0$"));

    // Entrée ne fait rien de plus que la frappe ; le menu ramène la même fenêtre devant.
    QTest::keyClick(m.w->txtMots, Qt::Key_Return);
    QTest::qWait(2 * frmRecherche::kPauseMs);
    QVERIFY(m.w->isVisible());
    QCOMPARE(m.w->modele()->rowCount(), 3);
    QVERIFY(m.boites.boites.empty());
    m.principale->mnuRechercher->trigger();
    QCOMPARE(m.principale->fenetreRecherche(), m.w);
    QCOMPARE(m.w->txtMots->text(), QStringLiteral("PLOMB"));

    // Un mot de plus, dans un autre ordre.
    QTest::keyClicks(m.w->txtMots, QStringLiteral(" eau"));
    QTRY_COMPARE(m.dates(), QStringLiteral("2015-03-02"));
    QCOMPARE(m.w->lblNbTransactions->text(), QStringLiteral("1 transaction trouvée — total : -250,00\u00a0$"));
}

void TestFenetreRecherche::motsDansLesMots_data() {
    QTest::addColumn<QString>("mots");
    QTest::addColumn<bool>("avecIndex");
    QTest::addColumn<QString>("dates");
    for (const bool index : {true, false}) {
        const char *const sorte = index ? ", index" : ", sans index";
        // Trois caractères ou plus, n'importe où ; la ponctuation tapée compte ; moins de trois,
        // au début d'un mot.
        QTest::addRow("milieu de mot%s", sorte) << "ombier" << index << "2021-01-15 2015-03-02 2009-05-11";
        QTest::addRow("ponctuation%s", sorte) << "BIER," << index << "2015-03-02";
        QTest::addRow("court, début de mot%s", sorte) << "ph" << index << "2019-07-01";
        QTest::addRow("court, milieu de mot%s", sorte) << "rm" << index << "";
    }
}

void TestFenetreRecherche::motsDansLesMots() {
    QFETCH(QString, mots);
    QFETCH(bool, avecIndex);
    QFETCH(QString, dates);
    Montage m(avecIndex);
    m.ouvrir();
    QTest::keyClicks(m.w->txtMots, mots);
    QTRY_VERIFY(!m.w->lblNbTransactions->text().isEmpty());
    QCOMPARE(m.dates(), dates);
}

void TestFenetreRecherche::criteres_data() {
    QTest::addColumn<QString>("montant");
    QTest::addColumn<QString>("du");
    QTest::addColumn<int>("compte");     // position dans le sélecteur
    QTest::addColumn<int>("categorie");  // position dans le sélecteur
    QTest::addColumn<QString>("dates");
    QTest::addColumn<QString>("etiquette");
    QTest::newRow("un compte") << "" << "" << 2 << 0 << "2019-07-01" << "1 transaction trouvée — total : -23,45\u00a0$";
    QTest::newRow("sans catégorie") << "" << "" << 0 << 1 << "2019-07-01 2015-03-02"
                                    << "2 transactions trouvées — total : -273,45\u00a0$";
    QTest::newRow("une catégorie") << "" << "" << 0 << 2 << "2021-01-15 2009-05-11"
                                   << "2 transactions trouvées — total : 129,50\u00a0$";
    QTest::newRow("intervalle à virgule") << "100 à 200,5" << "" << 0 << 0 << "2009-05-11"
                                          << "1 transaction trouvée — total : -120,50\u00a0$";
    QTest::newRow("depuis") << "" << "2016-01-01" << 0 << 0 << "2021-01-15 2019-07-01"
                            << "2 transactions trouvées — total : 226,55\u00a0$";
    QTest::newRow("rien") << "1000" << "" << 1 << 0 << "" << "0 transaction trouvée — total : 0,00\u00a0$";
    QTest::newRow("date mal écrite") << "" << "2016-1-1" << 0 << 0 << ""
                                     << "La date de début n'est pas valide (AAAA-MM-JJ).";
}

void TestFenetreRecherche::criteres() {
    QFETCH(QString, montant);
    QFETCH(QString, du);
    QFETCH(int, compte);
    QFETCH(int, categorie);
    QFETCH(QString, dates);
    QFETCH(QString, etiquette);
    Montage m;
    m.ouvrir();
    QCOMPARE(m.w->cboCompte->itemText(0), QStringLiteral("Tous les comptes"));
    QCOMPARE(m.w->cboCompte->count(), 3);
    QCOMPARE(m.w->cboCategorie->itemText(0), QStringLiteral("Toutes les catégories"));
    QCOMPARE(m.w->cboCategorie->itemText(1), QStringLiteral("(sans catégorie)"));
    // insert() comme une frappe (keyClicks ne sait pas taper « à ») : textChanged, puis la pause.
    m.w->txtMontant->insert(montant);
    m.w->txtDu->insert(du);
    m.w->cboCompte->setCurrentIndex(compte);
    m.w->cboCategorie->setCurrentIndex(categorie);
    QTRY_COMPARE(m.w->lblNbTransactions->text(), etiquette);
    QCOMPARE(m.dates(), dates);
}

void TestFenetreRecherche::doubleClicPuisOK() {
    Montage m;
    m.ouvrir();
    const QString avant = m.principale->lblTotalRetraits->text();
    QTest::keyClicks(m.w->txtMots, QStringLiteral("plombier"));
    QTRY_COMPARE(m.w->modele()->rowCount(), 3);

    // La deuxième ligne (2015) : montant changé à 20.
    Surveillant s([](frmModifierTransaction &d) {
        QCOMPARE(d.txtDetailsTransaction->toPlainText(), QStringLiteral("PLOMBIER, chauffe-eau"));
        d.txtMontantTransaction->setText(QStringLiteral("20"));
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    });
    doubleCliquer(m.w->lstResultats, 1);
    QTRY_COMPARE(s.ouvertures, 1);
    QCOMPARE(m.bd.indexTransactionCourante, 2);
    QCOMPARE(m.colonne(ModeleRecherche::ColMontant)[1], QStringLiteral("20,00\u00a0$"));
    QCOMPARE(m.w->lblNbTransactions->text(), QStringLiteral("3 transactions trouvées — total : 109,50\u00a0$"));
    // Le résumé de la fenêtre principale suit aussitôt (compte Banque : 120,5 + 20).
    QVERIFY(m.principale->lblTotalRetraits->text() != avant);
    QCOMPARE(m.principale->lblTotalRetraits->text(), QStringLiteral("140,5"));

    // Des détails qui ne correspondent plus : la ligne quitte les résultats.
    Surveillant s2([](frmModifierTransaction &d) {
        d.txtDetailsTransaction->setPlainText(QStringLiteral("Électricien"));
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    });
    doubleCliquer(m.w->lstResultats, 2);
    QTRY_COMPARE(s2.ouvertures, 1);
    QCOMPARE(m.dates(), QStringLiteral("2021-01-15 2015-03-02"));

    // Annuler : rien ne change.
    Surveillant s3([](frmModifierTransaction &d) { QTest::mouseClick(d.cmdAnnuler, Qt::LeftButton); });
    doubleCliquer(m.w->lstResultats, 0);
    QTRY_COMPARE(s3.ouvertures, 1);
    QCOMPARE(m.dates(), QStringLiteral("2021-01-15 2015-03-02"));
    QVERIFY(m.boites.boites.empty());
}

void TestFenetreRecherche::relueApresUnAjout() {
    Montage m;
    m.ouvrir();
    QTest::keyClicks(m.w->txtMots, QStringLiteral("pharmacie"));
    QTRY_COMPARE(m.w->modele()->rowCount(), 1);
    // Un ajout dans la fenêtre principale : la recherche ouverte le montre.
    m.principale->txtDateTransaction->setText(QStringLiteral("2024-02-02"));
    m.principale->txtDetailsTransaction->setPlainText(QStringLiteral("Pharmacie du coin"));
    m.principale->txtMontantTransaction->setText(QStringLiteral("12,5"));
    m.principale->optRetrait->setChecked(true);
    m.principale->cmdAjouterTransaction_Click();
    QTRY_COMPARE(m.dates(), QStringLiteral("2024-02-02 2019-07-01"));
    // Une écriture d'un autre programme se voit à la recherche suivante.
    m.f.sql(QStringLiteral("DELETE FROM Transactions WHERE IndexTransaction = 3"));
    QTest::keyClicks(m.w->txtMots, QStringLiteral(" "));
    QTRY_COMPARE(m.dates(), QStringLiteral("2024-02-02"));
}

void TestFenetreRecherche::suiteEnDescendant() {
    // Plus de lignes que le premier écran : le nombre et la somme sont ceux de toutes, la suite
    // vient en descendant, et une ligne modifiée loin dans la liste reste choisie après OK.
    Montage m;
    m.f.sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
                           "INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                           "MontantTransaction, idCompte) SELECT date('2000-01-01', '+' || i || ' days'), "
                           "'Facture ' || i, 'Retrait', 1, 1 FROM n"));
    m.ouvrir();
    QTest::keyClicks(m.w->txtMots, QStringLiteral("facture"));
    QTRY_COMPARE(m.w->lblNbTransactions->text(), QStringLiteral("150 transactions trouvées — total : -150,00\u00a0$"));
    // Le premier écran lu, la vue demande la suite (fetchMore) jusqu'à remplir et en descendant.
    QCOMPARE(m.w->modele()->resultat().nombre, std::size_t(150));
    m.w->lstResultats->scrollToBottom();
    QTRY_COMPARE(m.w->modele()->rowCount(), 150);
    QCOMPARE(m.colonne(ModeleRecherche::ColDate).last(), QStringLiteral("2000-01-02"));

    Surveillant s([](frmModifierTransaction &d) {
        QCOMPARE(d.txtDetailsTransaction->toPlainText(), QStringLiteral("Facture 10"));
        d.txtMontantTransaction->setText(QStringLiteral("2"));
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    });
    doubleCliquer(m.w->lstResultats, 140);
    QTRY_COMPARE(s.ouvertures, 1);
    QTRY_COMPARE(m.w->lblNbTransactions->text(), QStringLiteral("150 transactions trouvées — total : -151,00\u00a0$"));
    QCOMPARE(m.w->lstResultats->currentIndex().row(), 140);
    QCOMPARE(m.colonne(ModeleRecherche::ColMontant)[140], QStringLiteral("2,00\u00a0$"));
    QVERIFY(m.boites.boites.empty());
}

namespace {

// 250 factures au compte 1, de montants 1 et 2 tour à tour : plus que le premier écran.
void factures(const FichierTest &f) {
    f.sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
                         "INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                         "MontantTransaction, idCompte) SELECT date('2000-01-01', '+' || i || ' days'), "
                         "'Facture ' || i, 'Retrait', i % 2 + 1, 1 FROM n"));
}

// Le texte attendu du bas de la fenêtre, d'après une requête directe sur le fichier.
QString nombreEtTotalDirects(const FichierTest &f, const QString &ou) {
    Base b(f.chemin());
    Instruction i(b, QStringLiteral("SELECT COUNT(*), SUM(CASE TypeTransaction WHEN 'Dépôt' THEN MontantTransaction "
                                    "ELSE -MontantTransaction END) FROM Transactions WHERE ") + ou);
    i.step();
    return TexteNombreTrouvees(static_cast<std::size_t>(i.entier(0))) + QStringLiteral(" — total : ") +
           TexteMontant(i.estNull(1) ? 0.0 : i.reel(1));
}

// À chaque peinture de la liste : le texte du bas de la fenêtre et les lignes lues.
class TemoinPeinture : public QObject {
public:
    explicit TemoinPeinture(frmRecherche *w) : w_(w) { w->lstResultats->viewport()->installEventFilter(this); }
    QStringList textes;
    QList<int> lignes;

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) {
            textes << w_->lblNbTransactions->text();
            lignes << w_->modele()->rowCount();
        }
        return false;
    }

private:
    frmRecherche *w_;
};

}  // namespace

void TestFenetreRecherche::nombreApresLePremierEcran_data() {
    QTest::addColumn<QString>("mots");
    QTest::addColumn<QString>("montant");
    QTest::addColumn<bool>("avecIndex");
    QTest::addColumn<bool>("attente");  // le bas dit d'abord qu'il compte
    QTest::addColumn<QString>("ou");    // les lignes attendues, en SQL
    QTest::newRow("par l'index, plus d'un écran") << "facture" << "" << true << true << "DetailsTransaction LIKE 'Facture %'";
    QTest::newRow("par l'index, avec un montant")
        << "facture" << "2" << true << true << "DetailsTransaction LIKE 'Facture %' AND MontantTransaction = 2";
    QTest::newRow("par l'index, un écran") << "plombier" << "" << true << false << "DetailsTransaction LIKE '%plombier%'";
    QTest::newRow("sans index") << "facture" << "" << false << false << "DetailsTransaction LIKE 'Facture %'";
    QTest::newRow("rien") << "facture" << "3" << true << false << "0";
}

void TestFenetreRecherche::nombreApresLePremierEcran() {
    // Le premier écran se montre sans attendre le nombre et le total de toutes les lignes : le
    // bas le dit, la liste est peinte, puis viennent les chiffres exacts et, en descendant, la suite.
    QFETCH(QString, mots);
    QFETCH(QString, montant);
    QFETCH(bool, avecIndex);
    QFETCH(bool, attente);
    QFETCH(QString, ou);
    Montage m(avecIndex);
    factures(m.f);
    m.ouvrir();
    const QString attendu = nombreEtTotalDirects(m.f, ou);
    TemoinPeinture temoin(m.w);
    m.w->seuilIndex = 1000000;  // sans proposer l'index
    {
        const QSignalBlocker b1(m.w->txtMots), b2(m.w->txtMontant);
        m.w->txtMots->setText(mots);
        m.w->txtMontant->setText(montant);
    }
    m.w->Rechercher();
    if (attente) QCOMPARE(m.w->modele()->rowCount(), static_cast<int>(kPremierEcran));
    QCOMPARE(m.w->lblNbTransactions->text(), attente ? frmRecherche::kAttenteTotaux : attendu);
    QTRY_COMPARE(m.w->lblNbTransactions->text(), attendu);
    if (attente) {
        // Peint avant le nombre, avec le premier écran seul : la suite n'a pas été lue avant.
        QVERIFY(!temoin.textes.isEmpty());
        QCOMPARE(temoin.textes.first(), frmRecherche::kAttenteTotaux);
        QCOMPARE(temoin.lignes.first(), static_cast<int>(kPremierEcran));
        m.w->lstResultats->scrollToBottom();
        QTRY_COMPARE(m.w->modele()->rowCount(), static_cast<int>(m.w->modele()->resultat().nombre));
    }
    QVERIFY(m.boites.boites.empty());
}

void TestFenetreRecherche::nouvelleRechercheAvantLeNombre() {
    // Une recherche lancée avant que le nombre de la précédente soit compté : seuls ses chiffres
    // à elle paraissent, même plus tard.
    Montage m;
    factures(m.f);
    m.ouvrir();
    const QString deuxieme =
        nombreEtTotalDirects(m.f, QStringLiteral("DetailsTransaction LIKE 'Facture %' AND MontantTransaction = 2"));
    m.w->txtMots->setText(QStringLiteral("facture"));
    m.w->Rechercher();
    QCOMPARE(m.w->lblNbTransactions->text(), frmRecherche::kAttenteTotaux);
    m.w->txtMontant->setText(QStringLiteral("2"));
    m.w->Rechercher();
    QCOMPARE(m.w->lblNbTransactions->text(), frmRecherche::kAttenteTotaux);
    QCOMPARE(m.w->modele()->resultat().lignes.front().montant.versDouble(), 2.0);
    QTRY_COMPARE(m.w->lblNbTransactions->text(), deuxieme);
    QTest::qWait(2 * frmRecherche::kPauseMs);
    QCOMPARE(m.w->lblNbTransactions->text(), deuxieme);
    QVERIFY(m.boites.boites.empty());
}

void TestFenetreRecherche::nombreImpossibleACompter() {
    // Le fichier pris par un autre programme entre le premier écran et le nombre : l'erreur est
    // dite, le bas n'affiche aucun chiffre ; la recherche suivante compte de nouveau.
    Montage m;
    factures(m.f);
    m.ouvrir();
    m.w->txtMots->setText(QStringLiteral("facture"));
    {
        Base autre(m.f.chemin());
        m.w->Rechercher();
        QCOMPARE(m.w->lblNbTransactions->text(), frmRecherche::kAttenteTotaux);
        autre.executer(QStringLiteral("BEGIN EXCLUSIVE"));
        QTRY_COMPARE(m.boites.boites.size(), std::size_t(1));
        QCOMPARE(m.boites.boites[0].titre, QStringLiteral("Erreur"));
        QVERIFY2(m.boites.dernierTexte().startsWith(QStringLiteral("Le nombre et le total n'ont pas pu être comptés")),
                 qPrintable(m.boites.dernierTexte()));
        QVERIFY(m.w->lblNbTransactions->text().isEmpty());
        QCOMPARE(m.w->modele()->rowCount(), static_cast<int>(kPremierEcran));
        autre.executer(QStringLiteral("ROLLBACK"));
    }
    m.w->Rechercher();
    QTRY_COMPARE(m.w->lblNbTransactions->text(),
                 nombreEtTotalDirects(m.f, QStringLiteral("DetailsTransaction LIKE 'Facture %'")));
    QCOMPARE(m.boites.boites.size(), std::size_t(1));
}

void TestFenetreRecherche::echapFerme() {
    Montage m;
    m.ouvrir();
    QTest::keyClicks(m.w->txtMontant, QStringLiteral("250"));
    QTest::keyClick(m.w->txtMontant, Qt::Key_Escape);
    QTRY_VERIFY(!m.w->isVisible());
    // Rouverte, elle garde ce qui était tapé et se relit.
    m.f.transaction("2024-01-01", kRetrait, 250, 1, 0, "Nouveau");
    m.principale->mnuRechercher->trigger();
    QVERIFY(m.w->isVisible());
    QCOMPARE(m.w->txtMontant->text(), QStringLiteral("250"));
    QTRY_COMPARE(m.dates(), QStringLiteral("2024-01-01 2021-01-15 2015-03-02"));
}

void TestFenetreRecherche::indexPropose_data() {
    QTest::addColumn<bool>("oui");
    QTest::newRow("oui") << true;
    QTest::newRow("non") << false;
}

void TestFenetreRecherche::indexPropose() {
    QFETCH(bool, oui);
    Montage m(false);
    m.ouvrir();
    m.w->seuilIndex = 3;  // le fichier d'essai compte 4 transactions
    m.boites.reponseOui = oui;
    QTest::keyClicks(m.w->txtMots, QStringLiteral("plombier"));
    QTRY_COMPARE(m.boites.boites.size(), std::size_t(1));
    QCOMPARE(m.boites.boites[0].titre, QStringLiteral("Confirmation"));
    QVERIFY(m.boites.boites[0].texte.contains(QStringLiteral("Créer l'index de recherche ?")));
    QTRY_COMPARE(m.dates(), QStringLiteral("2021-01-15 2015-03-02 2009-05-11"));
    QCOMPARE(EtatIndexRecherche(m.bd.base()), oui ? EtatIndex::Pret : EtatIndex::Absent);
    // Proposé une seule fois.
    QTest::keyClicks(m.w->txtMots, QStringLiteral(" dupont"));
    QTRY_COMPARE(m.dates(), QStringLiteral("2009-05-11"));
    QCOMPARE(m.boites.boites.size(), std::size_t(1));
}

// Elle s'ouvre assez grande pour lire les détails (sans dépasser l'écran), puis à la taille
// laissée la dernière fois ; la liste prend la place gagnée, le bas la suit.
void TestFenetreRecherche::taille_data() {
    QTest::addColumn<QSize>("retenue");  // invalide : rien de retenu
    QTest::addColumn<QSize>("attendue");
    const QSize ecran = QGuiApplication::primaryScreen()->availableGeometry().size();
    QTest::newRow("première ouverture") << QSize() << frmRecherche::kTailleOuverture.boundedTo(ecran);
    QTest::newRow("taille laissée") << QSize(780, 500) << QSize(780, 500);
    QTest::newRow("trop petite") << QSize(300, 200) << QSize(720, 420);
    QTest::newRow("plus grande que l'écran") << QSize(5000, 4000) << ecran;
}

void TestFenetreRecherche::taille() {
    QFETCH(QSize, retenue);
    QFETCH(QSize, attendue);
    QVERIFY(frmRecherche::kTailleOuverture.width() >= 900 && frmRecherche::kTailleOuverture.width() <= 1024 &&
            frmRecherche::kTailleOuverture.height() <= 768 - 80);
    {
        QSettings reglages(FichierReglages(), QSettings::IniFormat);
        if (retenue.isValid()) reglages.setValue(QStringLiteral("fenetres/recherche"), retenue);
        else reglages.remove(QStringLiteral("fenetres/recherche"));
    }
    Montage m;
    m.ouvrir();
    QCOMPARE(m.w->size(), attendue);
    // La liste va jusqu'au bas, au-dessus du nombre trouvé ; « Fermer » reste dans le coin.
    const QRect liste = m.w->lstResultats->geometry();
    QCOMPARE(liste.width(), m.w->width());
    QVERIFY(liste.bottom() < m.w->lblNbTransactions->geometry().top());
    QVERIFY(m.w->lblNbTransactions->geometry().right() < m.w->cmdFermer->geometry().left());
    QVERIFY(m.w->rect().contains(m.w->cmdFermer->geometry()));
    QVERIFY(m.w->height() - m.w->cmdFermer->geometry().bottom() < 20);
    // Les détails ont la largeur gagnée.
    int autres = 0;
    for (int c = 0; c < ModeleRecherche::NbColonnes; ++c)
        if (c != ModeleRecherche::ColDetails) autres += m.w->lstResultats->columnWidth(c);
    QVERIFY(m.w->lstResultats->columnWidth(ModeleRecherche::ColDetails) >= m.w->lstResultats->viewport()->width() - autres - 1);
    // Retenue à la fermeture.
    m.w->resize(740, 430);
    m.w->close();
    QCOMPARE(frmRecherche::TailleRetenue(), QSize(740, 430));
}

QTEST_MAIN(TestFenetreRecherche)
#include "tst_fenetre_recherche.moc"
