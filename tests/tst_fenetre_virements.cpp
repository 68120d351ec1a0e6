// SPDX-License-Identifier: GPL-3.0-or-later
// Virements dans les fenêtres : « Virement vers : » de la fenêtre principale.
#include "aide_tests.h"
#include "boites_notees.h"
#include "frmKesmar.h"
#include "virements.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace kesmar;
using namespace kesmar::test;

namespace {

// Comptes triés : « chèques » (3), « Épargne » (7), « Visa » (9) ; catégorie « Épargne » (2).
struct Montage {
    FichierTest f;
    ModBD bd{f.chemin()};
    BoitesNotees boites;
    std::unique_ptr<frmKesmar> w;

    Montage() {
        f.compte(7, QStringLiteral("Épargne"));
        f.compte(3, QStringLiteral("chèques"));
        f.compte(9, QStringLiteral("Visa"));
        f.categorie(2, QStringLiteral("Épargne"));
        f.transaction("2009-01-10", kDepot, 100, 3);
        f.transaction("2008-05-01", kDepot, 1000, 7);
    }
    void demarrer() {
        w = std::make_unique<frmKesmar>(bd, boites);
        QVERIFY(w->Form_Load());
        w->show();
        QApplication::setActiveWindow(w.get());
    }
    QStringList lignes() const {
        Base b(f.chemin());
        Instruction i(b, QStringLiteral("SELECT DateTransaction || '|' || DetailsTransaction || '|' || TypeTransaction || "
                                        "'|' || MontantTransaction || '|' || idCompte || '|' || quote(idCategorie) "
                                        "FROM Transactions WHERE IndexTransaction > 2 ORDER BY IndexTransaction"));
        QStringList r;
        while (i.step()) r << i.texte(0);
        return r;
    }
};

}  // namespace

class TestFenetreVirements : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppliquerApparence(); }
    void init() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void selecteurAuDemarrage();
    void placeDansLeCadre();
    void ordreDeTabulation();
    void ajout_data();
    void ajout();
    void comptesRelusGardentLeChoix();
};

void TestFenetreVirements::selecteurAuDemarrage() {
    Montage m;
    m.demarrer();
    frmKesmar &w = *m.w;
    QCOMPARE(w.Label19->text(), QStringLiteral("Virement vers :"));
    // Vide par défaut, puis tous les comptes dans l'ordre du sélecteur des comptes.
    QCOMPARE(w.cboVirementVers->currentIndex(), 0);
    QCOMPARE(w.cboVirementVers->currentText(), QString());
    QStringList noms;
    for (int k = 1; k < w.cboVirementVers->count(); ++k) noms << w.cboVirementVers->itemText(k);
    QCOMPARE(noms, (QStringList{"chèques", "Épargne", "Visa"}));
    // Actif seulement pendant que « Retrait » est choisi.
    QVERIFY(!w.cboVirementVers->isEnabled());
    w.optRetrait->click();
    QVERIFY(w.cboVirementVers->isEnabled());
    QVERIFY(w.Label19->isEnabled());
    w.optDepot->click();
    QVERIFY(!w.cboVirementVers->isEnabled());
    QVERIFY(!w.Label19->isEnabled());
}

// Sur la ligne du bouton, à sa gauche, sans rien recouvrir ; le texte tient.
void TestFenetreVirements::placeDansLeCadre() {
    Montage m;
    m.demarrer();
    frmKesmar &w = *m.w;
    const QRect bouton = w.cmdAjouterTransaction->geometry();
    const QRect etiquette = w.Label19->geometry(), selecteur = w.cboVirementVers->geometry();
    QCOMPARE(w.Label19->parentWidget(), w.Frame1);
    QCOMPARE(w.cboVirementVers->parentWidget(), w.Frame1);
    QCOMPARE(etiquette.left(), w.Label18->geometry().left());
    QVERIFY(selecteur.width() >= w.cboCompte->width() - 10);
    QVERIFY(etiquette.right() < selecteur.left());
    QVERIFY(selecteur.right() < bouton.left());
    QCOMPARE(selecteur.center().y(), bouton.center().y());
    QCOMPARE(etiquette.center().y(), bouton.center().y());
    QVERIFY(selecteur.top() > w.cboCategorie->geometry().bottom());
    QVERIFY2(w.Label19->sizeHint().width() <= etiquette.width(), qPrintable(QString::number(w.Label19->sizeHint().width())));
    QVERIFY(w.Frame1->contentsRect().contains(selecteur));
}

void TestFenetreVirements::ordreDeTabulation() {
    Montage m;
    m.demarrer();
    frmKesmar &w = *m.w;
    const QList<QWidget *> attendu = {w.txtDateTransaction,    w.txtDetailsTransaction, w.optDepot,
                                      w.optRetrait,            w.txtMontantTransaction, w.cmdAjouterTransaction,
                                      w.cboCompte,             w.cboCategorie,          w.cboVirementVers,
                                      w.txtDateTransaction};
    QList<QWidget *> vu = {w.txtDateTransaction};
    for (QWidget *c = w.txtDateTransaction; vu.size() < attendu.size();) {
        c = c->nextInFocusChain();
        if (attendu.contains(c)) vu << c;
    }
    QCOMPARE(vu, attendu);
}

// « Ajouter » : le retrait et le dépôt liés, ou le refus du même compte ; les deux chiffres suivent.
void TestFenetreVirements::ajout_data() {
    QTest::addColumn<bool>("retrait");
    QTest::addColumn<int>("vers");       // position dans « Virement vers : »
    QTest::addColumn<QString>("boite");  // début du texte de la seule boîte
    QTest::addColumn<QStringList>("lignes");
    QTest::addColumn<QString>("retraits");
    QTest::addColumn<QString>("totalDesComptes");
    QTest::newRow("vers l'épargne")
        << true << 2 << QStringLiteral("Le virement vers « Épargne » a bien été enregistré")
        << QStringList{"2009-03-01|Mise de côté|Retrait|40.5|3|2", "2009-03-01|Mise de côté|Dépôt|40.5|7|2"}
        << QStringLiteral("40,5") << QStringLiteral("1100");
    QTest::newRow("vers le même compte")
        << true << 1 << QStringLiteral("Un virement va d'un compte à un autre : choisissez dans « Virement vers : »")
        << QStringList{} << QStringLiteral("0") << QStringLiteral("1100");
    QTest::newRow("sans compte d'arrivée")
        << true << 0 << QStringLiteral("La transaction a bien été enregistrée")
        << QStringList{"2009-03-01|Mise de côté|Retrait|40.5|3|2"} << QStringLiteral("40,5") << QStringLiteral("1059,5");
    QTest::newRow("dépôt : le compte choisi avant est ignoré")
        << false << 2 << QStringLiteral("La transaction a bien été enregistrée")
        << QStringList{"2009-03-01|Mise de côté|Dépôt|40.5|3|2"} << QStringLiteral("0") << QStringLiteral("1140,5");
}

void TestFenetreVirements::ajout() {
    QFETCH(bool, retrait);
    QFETCH(int, vers);
    QFETCH(QString, boite);
    QFETCH(QStringList, lignes);
    QFETCH(QString, retraits);
    QFETCH(QString, totalDesComptes);
    Montage m;
    m.demarrer();
    frmKesmar &w = *m.w;
    w.txtDateTransaction->setText(QStringLiteral("2009-03-01"));
    w.txtDetailsTransaction->setPlainText(QStringLiteral("Mise de côté"));
    w.txtMontantTransaction->setText(QStringLiteral("40,5"));
    w.cboCategorie->setCurrentIndex(1);
    w.optRetrait->click();
    w.cboVirementVers->setCurrentIndex(vers);
    if (!retrait) w.optDepot->click();
    QTest::mouseClick(w.cmdAjouterTransaction, Qt::LeftButton);
    QCOMPARE(m.boites.boites.size(), std::size_t(1));
    QVERIFY2(m.boites.dernierTexte().startsWith(boite), qPrintable(m.boites.dernierTexte()));
    QCOMPARE(m.boites.boites[0].titre, lignes.isEmpty() ? QStringLiteral("Erreur") : QStringLiteral("Information"));
    QCOMPARE(m.lignes(), lignes);
    QCOMPARE(w.lblTotalRetraits->text(), retraits);
    QCOMPARE(w.lblTotalDesComptes->text(), totalDesComptes);
    if (lignes.size() == 2) QCOMPARE(AutreMoitieDe(m.bd, 3)->indexTransaction, std::int64_t(4));
    // Les champs gardent ce qui a été tapé, le compte d'arrivée compris.
    QCOMPARE(w.cboVirementVers->currentIndex(), vers);
}

void TestFenetreVirements::comptesRelusGardentLeChoix() {
    Montage m;
    m.demarrer();
    m.w->cboVirementVers->setCurrentIndex(3);  // Visa
    m.f.compte(1, QStringLiteral("Argent liquide"));
    m.w->RemplirSelecteurs();
    QCOMPARE(m.w->cboVirementVers->currentText(), QStringLiteral("Visa"));
    QCOMPARE(m.w->cboVirementVers->count(), 5);
    m.f.sql(QStringLiteral("DELETE FROM Compte WHERE id = 9"));
    m.w->RemplirSelecteurs();
    QCOMPARE(m.w->cboVirementVers->currentIndex(), 0);
}

QTEST_MAIN(TestFenetreVirements)
#include "tst_fenetre_virements.moc"
