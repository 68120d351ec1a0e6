// SPDX-License-Identifier: GPL-3.0-or-later
// Fenêtre principale : saisie d'une transaction et panneau des montants.
#pragma once

#include "boites.h"
#include "modBD.h"

#include <QDate>
#include <QMainWindow>

#include <functional>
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

class CategorieSaisie;
class frmBudget;
class ModuleGraphiques;
class frmRecherche;
class frmTransactions;
class SauvegardeQuotidienne;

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
    // Click ni calcul du panneau. « Ajouter » n'est actif que si un compte existe. Lève ErreurBD ou Refus
    // (les sélecteurs restent alors tels quels).
    void RemplirSelecteurs();
    // La fenêtre de liste, si elle est ouverte (pour les tests).
    frmTransactions *fenetreListe() const { return frmListe.get(); }
    // La fenêtre de recherche, si elle a été ouverte (pour les tests).
    frmRecherche *fenetreRecherche() const { return frmCherche.get(); }
    // La fenêtre des graphiques (un frmGraphiques du module), si elle a été ouverte (pour les tests).
    QWidget *fenetreGraphiques() const { return frmGraph.get(); }
    // Où chercher le module des graphiques, chargé au premier usage : le dossier des modules du
    // programme ; les tests en donnent un autre.
    QString dossierModules;
    // La fenêtre du budget, si elle a été ouverte (pour les tests).
    frmBudget *fenetreBudget() const { return frmBud.get(); }

    // Contrôles, sous leurs noms.
    QGroupBox *Frame1, *Frame2;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label18;
    QLineEdit *txtDateTransaction;
    QPlainTextEdit *txtDetailsTransaction;
    QRadioButton *optDepot, *optRetrait;
    QLineEdit *txtMontantTransaction;
    QComboBox *cboCompte, *cboCategorie;
    QPushButton *cmdAjouterTransaction;
    // « Virement vers : » : vide par défaut ; un compte choisi fait d'un retrait un virement.
    QLabel *Label19;
    QComboBox *cboVirementVers;
    QLabel *Label7, *Label8, *Label9, *Label10, *Label11, *Label12, *Label13, *Label14, *Label15, *Label16, *Label17;
    QLabel *lblDateFirstTransaction, *lblTotalDepots, *lblTotalRetraits, *lblNbDepots, *lblNbRetraits,
        *lblTotalRestant, *lblTotalDesComptes;
    QFrame *Line1;
    QMenu *mnuOutils;
    QAction *mnuListerTransactions;
    QAction *mnuReglesCategories;
    CategorieSaisie *categorieSaisie;  // la catégorie proposée par les détails tapés
    QAction *mnuRechercher, *mnuComptesCategories, *mnuImporterReleve, *mnuExporter, *mnuRapprocher,
        *mnuPeriodiques, *mnuGraphiques, *mnuBudget;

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
    void mnuReglesCategories_Click();
    void mnuImporterReleve_Click();
    void mnuExporter_Click();
    void mnuRapprocher_Click();
    void mnuPeriodiques_Click();
    void mnuGraphiques_Click();
    void mnuBudget_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void cboCompte_Click();
    // Les comptes de « Virement vers : », derrière l'entrée vide ; le compte choisi le reste.
    void remplirVirementVers(const std::vector<Entree> &comptes);
    ModBD &bd;
    BoitesMessages &boites;
    std::unique_ptr<frmTransactions> frmListe;
    std::unique_ptr<frmRecherche> frmCherche;  // gardée fermée : rouverte, elle garde ce qu'on y a tapé
    std::unique_ptr<ModuleGraphiques> moduleGraphiques;
    std::unique_ptr<QWidget> frmGraph;
    std::unique_ptr<frmBudget> frmBud;
    bool centree = false;
};

// Le menu « Opérations périodiques… » : la fenêtre, puis, si elle a changé des opérations,
// les occurrences devenues dues (une opération ajoutée avec une première date passée).
void OuvrirPeriodiques(ModBD &bd, BoitesMessages &boites, QWidget *parent, const std::function<void()> &apresEcriture);

// Au démarrage : la boîte des occurrences dues vient une fois la fenêtre principale montrée et la
// copie de sécurité du jour finie (réussie ou non), jamais par-dessus une autre boîte. Vit avec
// la fenêtre, qui se relit après une écriture faite dans la boîte.
class AttentePeriodiques : public QObject {
    Q_OBJECT
public:
    AttentePeriodiques(ModBD &bd, BoitesMessages &boites, frmKesmar &fenetre, SauvegardeQuotidienne &sauvegarde,
                       QDate jour = QDate::currentDate());
    bool proposees() const { return fait_; }
    // Essaie maintenant ; se rappelle plus tard si le moment n'est pas venu.
    void essayer();

private:
    ModBD &bd_;
    BoitesMessages &boites_;
    frmKesmar &fenetre_;
    SauvegardeQuotidienne &sauvegarde_;
    QDate jour_;
    bool fait_ = false;
    bool copieFinie_ = false;
    int attentes_ = 0;
};

}  // namespace kesmar
