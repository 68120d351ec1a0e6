// SPDX-License-Identifier: GPL-3.0-or-later
// Fenêtre de liste : les transactions d'une année, la plus récente d'abord.
#pragma once

#include "boites.h"
#include "modBD.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QAction;
class QLabel;
class QMenu;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace kesmar {

class ModeleTransactions;

class frmTransactions : public QWidget {
    Q_OBJECT
public:
    // apresModifications : recalcul du résumé de la fenêtre principale.
    frmTransactions(ModBD &bd, BoitesMessages &boites, std::function<void()> apresModifications,
                    QWidget *parent = nullptr);
    ~frmTransactions() override;

    // Ouverture : les années, puis la plus récente listée avec un filtre vide.
    void Form_Load();
    // Fin du programme : fermer sans exécuter le déchargement.
    void fermerSansDecharger();

    // Ajoute les années présentes au sélecteur (sans le vider), sans en choisir une.
    void ChargerAnnees();
    // Remplace la liste par les transactions de l'année dont les détails contiennent filtre.
    void ListerTransactions(int annee, const QString &filtre);
    // Position (à partir de 1) de la ligne choisie ; 0 si aucune.
    int positionSelectionnee() const;
    ModeleTransactions *modele() const { return modeleResultats; }

    // Contrôles, sous leurs noms.
    QLabel *Label1, *Label2;
    QComboBox *cboAnnees;
    QLineEdit *txtFiltre;
    QTreeView *lstResultats;
    QLabel *lblNbTransactions;
    QPushButton *cmdFermer;
    // Menu d'une ligne (clic droit) : « Lier en virement… », « Délier le virement ».
    QMenu *mnuLigne;
    QAction *mnuLierVirement, *mnuDelierVirement;
    // Le menu de la ligne à cette position (à partir de 1) : une moitié de virement se délie, une
    // autre ligne se lie.
    void PreparerMenuLigne(int position);
    // « Délier le virement » : les deux transactions restent, seul le lien part.
    void DelierVirementDe(int position);

    // « Lier en virement… » sur la ligne à cette position (à partir de 1) : les propositions,
    // puis le lien choisi.
    void LierEnVirement(int position);

signals:
    // Le dialogue de modification a fini par OK : une transaction a pu changer ou disparaître.
    void transactionModifiee();

public slots:
    void cboAnnees_Click();
    void txtFiltre_KeyDown(int KeyCode);
    void lstResultats_DblClick();
    void cmdFermer_Click();

protected:
    bool eventFilter(QObject *objet, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void Form_Unload();
    // La liste de l'année choisie et du filtre tapé ; rien sans année choisie.
    void listerAnneeChoisie();
    void choisirTransaction(int indexTransaction);

    ModBD &bd;
    BoitesMessages &boites;
    std::function<void()> apresModifications;
    ModeleTransactions *modeleResultats;
    bool sansDecharger = false;
    bool centree = false;
};

}  // namespace kesmar
