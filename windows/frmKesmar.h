// SPDX-License-Identifier: GPL-3.0-or-later
// Fenêtre principale : saisie d'une transaction et panneau des montants.
#pragma once

#include "boites.h"
#include "modBD.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kesmar {

class frmGraphiques;
class frmTransactions;

class frmKesmar : public QMainWindow {
    Q_OBJECT
public:
    frmKesmar(ModBD &bd, BoitesMessages &boites, QWidget *parent = nullptr);
    ~frmKesmar() override;

    // Démarrage : connexion, sélecteurs, résumé. Faux si la base n'a pu être ouverte
    // (une boîte « Erreur » a dit pourquoi) : le programme doit alors s'arrêter.
    bool Form_Load();
    // Recalcule le panneau des montants pour le compte choisi.
    void AfficherTotaux();
    // Remplit les deux sélecteurs dans l'ordre français, avec leurs tables ; le compte et la
    // catégorie choisis le restent (par id ; sinon le premier compte et l'entrée vide), sans
    // Click ni calcul du panneau. « Ajouter » n'est actif que si un compte existe. Lève ErreurBD
    // (les sélecteurs restent alors tels quels).
    void RemplirSelecteurs();
    // La fenêtre de liste, si elle est ouverte (pour les tests).
    frmTransactions *fenetreListe() const { return frmListe.get(); }
    // La fenêtre des graphiques, si elle a été ouverte (pour les tests).
    frmGraphiques *fenetreGraphiques() const { return frmGraph.get(); }

    // Contrôles, sous leurs noms.
    QGroupBox *Frame1, *Frame2;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label18;
    QLineEdit *txtDateTransaction;
    QPlainTextEdit *txtDetailsTransaction;
    QRadioButton *optDepot, *optRetrait;
    QLineEdit *txtMontantTransaction;
    QComboBox *cboCompte, *cboCategorie;
    QPushButton *cmdAjouterTransaction;
    QLabel *Label7, *Label8, *Label9, *Label10, *Label11, *Label12, *Label13, *Label14, *Label15, *Label16, *Label17;
    QLabel *lblDateFirstTransaction, *lblTotalDepots, *lblTotalRetraits, *lblNbDepots, *lblNbRetraits,
        *lblTotalRestant, *lblTotalDesComptes;
    QFrame *Line1;
    QMenu *mnuOutils;
    QAction *mnuListerTransactions;
    QAction *mnuRechercher, *mnuComptesCategories, *mnuImporterReleve, *mnuExporter, *mnuRapprocher,
        *mnuPeriodiques, *mnuGraphiques;

    // Après toute écriture faite par le programme (hors fenêtre de liste, qui se relit
    // elle-même) : le panneau est recalculé et les fenêtres ouvertes se relisent.
    void ApresEcriture();

signals:
    // Les données du fichier ont changé : les fenêtres ouvertes (recherche, graphiques…) se relisent.
    void donneesModifiees();

public slots:
    void cmdAjouterTransaction_Click();
    void mnuListerTransactions_Click();
    void mnuRechercher_Click();
    void mnuComptesCategories_Click();
    void mnuImporterReleve_Click();
    void mnuExporter_Click();
    void mnuRapprocher_Click();
    void mnuPeriodiques_Click();
    void mnuGraphiques_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void cboCompte_Click();
    ModBD &bd;
    BoitesMessages &boites;
    std::unique_ptr<frmTransactions> frmListe;
    std::unique_ptr<frmGraphiques> frmGraph;
    bool centree = false;
};

}  // namespace kesmar
