// SPDX-License-Identifier: GPL-3.0-or-later
// « Budget » : où en est le mois, catégorie par catégorie (prévu, réalisé, reste, part utilisée),
// et l'année mois par mois. Fenêtre non modale ; un double-clic sur Prévu change le montant.
// Les chiffres et les écritures sont ceux de budgets.h.
#pragma once

#include "boites.h"
#include "budgets.h"

#include <QDate>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

namespace kesmar {

// Le montant prévu d'une catégorie : combien, dépense ou revenu, pour ce mois seulement ou à
// partir de ce mois. Sans catégorie donnée, elle se choisit dans la boîte (nouveau budget).
class frmPrevuBudget : public QDialog {
    Q_OBJECT
public:
    struct Choix {
        CategorieBudget categorie;
        QString nom;
    };
    // categories vide : la catégorie est celle de « actuelle ».
    frmPrevuBudget(BoitesMessages &boites, MoisBudget mois, const Choix &actuelle, const std::optional<Prevu> &prevu,
                   const std::vector<Choix> &categories, QWidget *parent = nullptr);
    // Après OK : la réponse.
    CategorieBudget categorie() const;
    std::int64_t montant() const { return montant_; }
    SensBudget sens() const;
    bool ceMoisSeulement() const;

    QLabel *lblCategorie, *lblMontant, *lblDollar;
    QComboBox *cboCategorie = nullptr;
    QLineEdit *txtMontant;
    QCheckBox *chkRevenu;
    QRadioButton *optCeMois, *optDepuis;
    QPushButton *cmdOK, *cmdAnnuler;

public slots:
    void cmdOK_Click();

private:
    BoitesMessages &boites;
    Choix actuelle_;
    std::vector<Choix> categories_;
    std::int64_t montant_ = 0;
};

// Les comptes qui comptent dans le budget (cochés) ; les autres en sont exclus.
class frmComptesBudget : public QDialog {
    Q_OBJECT
public:
    frmComptesBudget(const std::vector<Entree> &comptes, const std::vector<std::int64_t> &exclus,
                     QWidget *parent = nullptr);
    std::vector<std::int64_t> exclus() const;
    QLabel *lblExplication;
    QListWidget *lstComptes;
    QPushButton *cmdOK, *cmdAnnuler;

private:
    std::vector<Entree> comptes_;
};

class frmBudget : public QWidget {
    Q_OBJECT
public:
    // apresEcriture : appelée après chaque écriture (la fenêtre principale et les autres se relisent).
    // aujourdhui : le jour du mois montré d'abord et de « à ce rythme » (les tests en donnent un).
    frmBudget(ModBD &bd, BoitesMessages &boites, std::function<void()> apresEcriture,
              QDate aujourdhui = QDate::currentDate(), QWidget *parent = nullptr);
    ~frmBudget() override;

    enum Colonne { ColCategorie, ColPrevu, ColRealise, ColReste, ColUtilise, ColRythme, NbColonnes };
    // Le rôle de la part utilisée dans la colonne Utilisé (double ; absente : pas de barre), et sa couleur.
    static constexpr int RolePart = Qt::UserRole + 1;
    static constexpr int RoleCouleur = Qt::UserRole + 2;

    // Relit le fichier et montre le mois choisi (et l'année si elle est montrée).
    void Actualiser();
    void choisirMois(MoisBudget mois);
    MoisBudget moisChoisi() const { return mois_; }
    // Ce que montre le tableau du mois (dans l'ordre de ses lignes, totaux exclus).
    const BudgetMois &chiffres() const { return chiffres_; }
    // La ligne du tableau du mois de cette catégorie (-1 si elle n'y est pas).
    int ligneDe(const CategorieBudget &categorie) const;
    // Change le prévu de la ligne r du tableau (la question d'abord) ; faux si rien n'a été écrit.
    bool ModifierPrevu(int r);

    QPushButton *cmdMoisPrecedent, *cmdMoisSuivant, *cmdCeMois, *cmdComptes;
    QLabel *lblMois;
    QTabWidget *tabBudget;
    QTableWidget *tblMois, *tblAnnee;
    QLabel *lblNotes, *lblNotesAnnee;
    QPushButton *cmdNouveau, *cmdRetirer, *cmdFermer;

public slots:
    void cmdMoisPrecedent_Click();
    void cmdMoisSuivant_Click();
    void cmdCeMois_Click();
    void cmdComptes_Click();
    void cmdNouveau_Click();
    void cmdRetirer_Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *objet, QEvent *event) override;

private:
    void montrerMois();
    void montrerAnnee();
    void apresEcritureFaite();
    // La catégorie de la ligne r du tableau du mois, si elle peut avoir un budget.
    const LigneBudget *ligneBudget(int r) const;

    ModBD &bd;
    BoitesMessages &boites;
    std::function<void()> apresEcriture;
    QDate aujourdhui;
    MoisBudget mois_;
    BudgetMois chiffres_;
    bool anneeAJour = false;
    bool centree = false;
    bool enEcriture = false;  // pendant apresEcriture : la relecture vient après, une fois
};

}  // namespace kesmar
