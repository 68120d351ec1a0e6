// SPDX-License-Identifier: GPL-3.0-or-later
// « Comptes et catégories » : ajouter, renommer et supprimer des comptes et des catégories
// sans quitter le programme (une suppression peut d'abord déplacer les transactions), rattacher
// les transactions d'un compte absent, corriger celles qui n'ont pas de date valide.
// Dialogue modal pour toute l'application ; les règles et les écritures sont celles de comptes.h.
#pragma once

#include "boites.h"
#include "comptes.h"

#include <QDialog>

#include <functional>
#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace kesmar {

class frmComptesCategories : public QDialog {
    Q_OBJECT
public:
    frmComptesCategories(ModBD &bd, BoitesMessages &boites, QWidget *parent = nullptr);
    ~frmComptesCategories() override;

    // Lit les listes ; faux si la base n'a pu être lue (une boîte « Erreur » l'a dit).
    bool Form_Load();
    // Vrai dès qu'une écriture a été faite : la fenêtre principale doit relire ses sélecteurs.
    bool modificationsFaites() const { return modifie; }

    // Appelée avant tout déplacement de transactions (suppression avec déplacement, rattachement),
    // une fois que l'utilisateur a dit Oui : faux l'annule sans rien écrire. Une fonction qui doit
    // prévenir (des lignes déjà rapprochées, par exemple) y pose sa question ; ClesDeplacees()
    // donne les transactions concernées. Vide : le déplacement se fait.
    std::function<bool(const Deplacement &)> avantDeplacement;

    QGroupBox *Frame1, *Frame2;
    QTreeWidget *lstComptes, *lstCategories;
    QPushButton *cmdAjouterCompte, *cmdRenommerCompte, *cmdSupprimerCompte, *cmdRattacherCompte;
    QPushButton *cmdAjouterCategorie, *cmdRenommerCategorie, *cmdSupprimerCategorie;
    QLabel *lblSansDate;
    QPushButton *cmdCorrigerDates, *cmdFermer;

public slots:
    void cmdAjouterCompte_Click();
    void cmdRenommerCompte_Click();
    void cmdSupprimerCompte_Click();
    void cmdRattacherCompte_Click();
    void cmdAjouterCategorie_Click();
    void cmdRenommerCategorie_Click();
    void cmdSupprimerCategorie_Click();
    void cmdCorrigerDates_Click();

private:
    // Relit les deux listes et le compte des dates invalides, en gardant les lignes choisies.
    bool rafraichir();
    void majBoutons();
    // La ligne choisie (-1 si aucune).
    int compteChoisi() const;
    int categorieChoisie() const;
    void ajouter(GenreEntree genre);
    void renommer(GenreEntree genre);
    void supprimer(GenreEntree genre);
    // Écriture faite : listes relues.
    void apresEcriture();
    // Une écriture refusée ou manquée dite dans une boîte « Erreur » ; faux alors.
    bool tenter(const QString &contexteEchec, const std::function<void()> &ecriture);

    ModBD &bd;
    BoitesMessages &boites;
    std::vector<ResumeCompte> comptes;
    std::vector<ResumeCategorie> categories;
    std::vector<int> sansDate;
    bool modifie = false;
};

}  // namespace kesmar
