// SPDX-License-Identifier: GPL-3.0-or-later
// Fenêtre de recherche : toutes les transactions du fichier, toutes années confondues,
// trouvées au fil de la frappe (après une courte pause), la plus récente d'abord.
#pragma once

#include "boites.h"
#include "modBD.h"
#include "recherche.h"

#include <QTimer>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace kesmar {

class ModeleRecherche;

class frmRecherche : public QWidget {
    Q_OBJECT
public:
    // apresEcriture : après un OK du dialogue de modification (résumé recalculé, fenêtres relues).
    frmRecherche(ModBD &bd, BoitesMessages &boites, std::function<void()> apresEcriture, QWidget *parent = nullptr);
    ~frmRecherche() override;

    // Ouverture : les comptes et catégories, puis la recherche des champs tels qu'ils sont.
    void Form_Load();
    // Relit tout : les sélecteurs (choix gardés) et les résultats.
    void Relire();
    // Lance la recherche tout de suite (sans attendre la pause de frappe).
    void Rechercher();
    ModeleRecherche *modele() const { return modeleResultats; }

    // Au-delà de ce nombre de transactions, une recherche sans index propose de le faire.
    std::int64_t seuilIndex = kSeuilIndexRecherche;
    // Pause de frappe avant de chercher.
    static constexpr int kPauseMs = 150;
    // Ce que dit le bas de la fenêtre tant que le nombre et le total se comptent.
    static const QString kAttenteTotaux;

    // Contrôles, sous leurs noms.
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
    QLineEdit *txtMots, *txtMontant, *txtDu, *txtAu;
    QComboBox *cboCompte, *cboCategorie;
    QTreeView *lstResultats;
    QLabel *lblNbTransactions;
    QPushButton *cmdFermer;

public slots:
    void lstResultats_DblClick();
    // Le fichier a changé ailleurs dans le programme.
    void donneesModifiees();

public:
    // Taille à l'ouverture : 960 × 560 (tient sur un écran de 1024 × 768), puis celle laissée la
    // dernière fois, retenue dans les réglages.
    static constexpr QSize kTailleOuverture{960, 560};
    static QSize TailleRetenue();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void chargerSelecteurs();
    void criteresModifies();
    void proposerIndex();
    // Le nombre et le total de la recherche montrée, après que son premier écran est peint.
    void afficherTotaux();
    // Ligne de cette transaction, la suite lue jusqu'à « lues » lignes s'il le faut ; -1 sinon.
    int ligneLue(int indexTransaction, int lues);
    CriteresRecherche criteres() const;

    ModBD &bd;
    BoitesMessages &boites;
    std::function<void()> apresEcriture;
    ModeleRecherche *modeleResultats;
    QTimer pause;
    QTimer comptage;  // 0 ms : part après le premier écran ; une nouvelle recherche l'arrête
    bool indexPropose = false;
    bool ecritureEnCours = false;
    bool centree = false;
};

}  // namespace kesmar
