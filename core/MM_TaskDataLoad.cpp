#include "core/MM_DatabaseHandler.h"
#include "core/MM_Dataset.h"

std::unique_ptr<TTaskDataset> TDatabaseHandler::getTaskValues(int, bool)
{
    return nullptr;
}
