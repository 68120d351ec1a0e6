// SPDX-License-Identifier: GPL-3.0-or-later
// « Graphiques » : le solde en fin de mois sur toutes les années, les dépôts et retraits de
// chaque mois d'une année, les retraits d'une année par catégorie. Fenêtre non modale ; chaque
// graphique se lit aussi en tableau et s'enregistre en PNG ou en SVG.
#pragma once

#include "boites.h"
#include "graphiques.h"
#include "modBD.h"

#include <QWidget>

#include <array>
#include <functional>

class QBarSet;
class QDateTimeAxis;
class QChart;
class QLineSeries;
class QValueAxis;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;

namespace kesmar {

// « de janvier », « d'avril », « d'août » : la préposition devant un nom, élidée devant une voyelle.
QString PrepositionDe(const QString &nom);

class frmGraphiques : public QWidget {
    Q_OBJECT
public:
    // Le nom du fichier d'image choisi par l'utilisateur ("" : abandon), à partir du chemin
    // proposé (le dernier dossier choisi, sinon les documents). Les tests en donnent un.
    using ChoixImage = std::function<QString(QWidget *parent, const QString &propose)>;
    static QString ChoisirImage(QWidget *parent, const QString &propose);

    frmGraphiques(ModBD &bd, BoitesMessages &boites, ChoixImage choixImage = ChoisirImage, QWidget *parent = nullptr);
    ~frmGraphiques() override;

    enum Onglet { OngletSolde, OngletParMois, OngletParCategorie };

    // Le compte choisi d'abord (celui de la fenêtre principale) ; 0 : tous les comptes.
    void choisirCompte(int idCompte);
    // Relit les sélecteurs et recalcule le graphique montré ; les autres le seront quand on
    // les montrera. Appelé à chaque apparition, changement de sélecteur et écriture.
    void Actualiser();
    // Calcule et dessine le graphique d'un onglet, pour les sélecteurs tels qu'ils sont.
    void Calculer(Onglet onglet);
    // Enregistre l'image du graphique de l'onglet ; faux (une boîte a dit pourquoi) en cas d'échec.
    bool EnregistrerImage(Onglet onglet, const QString &chemin);

    // Contrôles.
    QComboBox *cboCompte, *cboAnnee;
    QLabel *lblCompte, *lblAnnee;
    QTabWidget *tabGraphiques;
    QPushButton *cmdFermer;
    struct Page {
        QChartView *vue = nullptr;
        QTableWidget *tableau = nullptr;
        QStackedWidget *pile = nullptr;
        QLabel *lblEcartees = nullptr;
        QLabel *lblTableauVide = nullptr;  // « Aucune transaction » sur un tableau sans ligne
        QPushButton *cmdTableau = nullptr, *cmdImage = nullptr;
        bool aJour = false;
        // Les lignes du tableau, écrites et posées dans les cellules quand le tableau est montré
        // (ou lu) : des centaines de montants en texte que personne ne regarde coûteraient
        // autant que le graphique.
        QStringList entetes;
        std::function<QList<QStringList>()> lignes;
        bool tableauRempli = true;
    };
    std::array<Page, 3> pages;
    QChart *graphique(Onglet onglet) const;
    // Le tableau d'un onglet, rempli au besoin (ce que montre « Voir en tableau »).
    QTableWidget *tableau(Onglet onglet);
    // Le texte de la dernière infobulle montrée sur un point ou une barre.
    QString derniereInfobulle;

public slots:
    void cmdTableau_Click(int onglet);
    void cmdImage_Click(int onglet);

protected:
    void showEvent(QShowEvent *event) override;

private:
    CompteGraphique compteChoisi() const;
    int anneeChoisie() const;
    void remplirSelecteurs();
    void poserTableau(Page &p, QStringList entetes, std::function<QList<QStringList>()> lignes);
    void reglerLissage(Onglet onglet);
    void dessinerSolde(const SoldeMensuel &s);
    void dessinerParMois(const AnneeParMois &a);
    void dessinerParCategorie(const RetraitsParCategorie &r);
    void ecrireEcartees(Page &p, const LignesEcartees &e, bool annee);
    void montrerInfobulle(const QString &texte);
    QChart *nouveauGraphique(Onglet onglet, const QString &titre);

    // Le graphique « Par mois » est gardé d'un calcul à l'autre : douze mois, mêmes séries et
    // mêmes axes ; seules les valeurs changent (le refaire coûtait autant que la peinture).
    struct BarresParMois {
        QChart *graphique = nullptr;
        QBarSet *depots = nullptr, *retraits = nullptr;
        QLineSeries *net = nullptr;
        QValueAxis *y = nullptr;
    } parMois;
    AnneeParMois parMoisMontre;  // ce que disent les infobulles
    int anneeParMoisMontree = 0;
    void construireParMois();

    // Le graphique « Solde » est gardé de même : une ligne, ses deux axes ; les points changent.
    struct LigneSolde {
        QChart *graphique = nullptr;
        QLineSeries *ligne = nullptr;
        QDateTimeAxis *x = nullptr;
        QValueAxis *y = nullptr;
    } solde;
    std::vector<PointSolde> soldeMontre;  // ce que disent les infobulles
    QList<QPointF> pointsSolde;           // les points posés, dans le même ordre
    void construireSolde();

    ModBD &bd;
    BoitesMessages &boites;
    ChoixImage choixImage;
    int compteDemande = 0;
    bool centree = false;
};

}  // namespace kesmar
