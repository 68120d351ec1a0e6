#include "frmTransactions.h"

namespace kesmar {

frmTransactions::frmTransactions(ModBD &bd_, BoitesMessages &boites_, std::function<void()> apres, QWidget *parent)
    : QWidget(parent), bd(bd_), boites(boites_), apresModifications(std::move(apres)) {
    setWindowTitle(QStringLiteral("Liste des transactions effectuées"));
}

frmTransactions::~frmTransactions() = default;

void frmTransactions::Form_Load() {}

void frmTransactions::fermerSansDecharger() { hide(); }

}  // namespace kesmar
